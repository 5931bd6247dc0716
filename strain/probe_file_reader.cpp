/*
 * Finds the RF probe definition files, picks the one the settings ask for and turns its text into
 * the shared rf_probe. read_probe_data drives the whole path: clear, list, select, read the lines,
 * parse, adjust the result and announce it. Listing and loading share one line reader and one
 * tokenizer, so a probe name reads the same in both. The parser walks the lines twice, first to
 * size the tables and then to fill them, and ends by checking that each filtering block has the
 * taps it needs.
 */
#include "strain/probe_file_reader.h"

#include "files/file_gate.h"
#include "resources/resource_record.h"
#include "strain/rf_conversion.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <type_traits>

namespace rf_utility {

namespace {

// Bounds that keep a damaged file from asking for absurd tables.
constexpr int most_filters = 64;
constexpr int most_segments = 64;
// Bounds filter_length and filter_half alike, so the window 2 * 65536 + 1 that check_blocks
// computes still fits an int.
constexpr int most_taps = 1 << 16;

// Index into rf_probe_list, or -1 for no probe. read_probe_data sets it right after rebuilding the
// list, because a rebuild can move the entries.
int current_probe = -1;

// Takes a token only when strtol consumes all of it and the value fits an int: "12" passes, "12x"
// and "3000000000" do not. Callers rely on this range when they cast the long to int.
std::optional<long> parse_integer(const wxString& token)
{
    const std::string text = token.ToStdString();
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a leftover error would make a good
    // number look bad.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return value;
}

// Like parse_integer, refuses a token with anything left over. strtod also accepts "inf" and "nan"
// and returns infinity on overflow, so the isfinite test is what keeps such values out of the
// definition.
std::optional<double> parse_real(const wxString& token)
{
    const std::string text = token.ToStdString();
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<wxString> tokens_of(const wxString& line)
{
    std::vector<wxString> tokens;
    // wxTOKEN_STRTOK skips empty tokens, so runs of blanks count as one separator and a blank line
    // gives no tokens. Having \r among the separators removes the end of a Windows line, which
    // read_probe_file_lines leaves in place.
    wxStringTokenizer tokenizer(line, " \t\r\n", wxTOKEN_STRTOK);
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.GetNextToken());
    return tokens;
}

// Joins the tokens after the key with single spaces, so "PROBE_NAME  A   B" gives "A B". The
// listing and the parser both build names this way, which lets them be compared exactly.
wxString rest_joined(const std::vector<wxString>& tokens)
{
    wxString joined;
    for (std::size_t i = 1; i < tokens.size(); ++i)
        joined += (i > 1 ? " " : "") + tokens[i];
    return joined;
}

// The rate prefixes: PROBE_50M_, PROBE_100M_, PROBE_200M_, PROBE_EXT_.
struct rate_key {
    wxString prefix;
    double rate;
};
// The rate 0 of the last entry is a placeholder: an external block takes its sample rate from its
// own PROBE_EXT_FREQ line.
const rate_key rate_keys[] = {{"PROBE_50M_", 50}, {"PROBE_100M_", 100}, {"PROBE_200M_", 200}, {"PROBE_EXT_", 0}};

// Decides which keys start a new block. size_tables counts blocks with this test and take_line
// opens them with it; if the two passes disagreed, open_block would index past the table.
bool opens_block(const wxString& key)
{
    return key == "PROBE_50M_START_OFFSET" || key == "PROBE_100M_START_OFFSET" || key == "PROBE_200M_START_OFFSET" ||
           key == "PROBE_EXT_FREQ";
}

// The part of a rate key after its prefix ("FILTER_LENGTH"), empty when none matches.
wxString rate_key_suffix(const wxString& key)
{
    for (const rate_key& rate : rate_keys)
        if (key.StartsWith(rate.prefix))
            return key.Mid(rate.prefix.length());
    return {};
}

// Holds the state of a single parse: the current line number for warnings, the block and sequence
// that following lines belong to, and the definition being built. One object serves one call of
// parse, which moves the definition out.
class probe_file_parser {
public:
    probe_file_parser(const std::vector<wxString>& lines, const wxString& file_name)
        : lines_(lines), file_(file_name)
    {
    }

    probe_definition parse()
    {
        // Has to run before the main loop, since open_block and take_sequence_line index tables
        // that are sized here and do not grow them.
        size_tables();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            line_ = static_cast<int>(i) + 1;
            const std::vector<wxString> tokens = tokens_of(lines_[i]);
            if (!tokens.empty() && tokens[0].StartsWith("PROBE_"))
                take_line(tokens);
        }
        // Completeness can only be judged now, because the lines of a block may follow its opening
        // line at any distance.
        check_blocks();
        return std::move(p_);
    }

private:
    void warn(const wxString& text) const
    {
        wxLogWarning("Probe file %s, line %d: %s; the line is ignored.", file_, line_, text);
    }

    // First pass: the counts of blocks and sequences, and the filter and segment counts, so
    // that every table has its size whatever the order of the lines.
    void size_tables()
    {
        // Bad counts are reported in this pass alone; the second pass reads only the names from
        // PROBE_FILTERS and passes over PROBE_SEGMENTS. Of several valid count lines the last one
        // decides.
        int blocks = 0, sequences = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            line_ = static_cast<int>(i) + 1;
            const std::vector<wxString> tokens = tokens_of(lines_[i]);
            if (tokens.empty())
                continue;
            if (opens_block(tokens[0]))
                ++blocks;
            else if (tokens[0] == "PROBE_ULAOP_SEQ_NAME")
                ++sequences;
            else if (tokens[0] == "PROBE_FILTERS")
                take_count(tokens, most_filters, 0, p_.filters);
            else if (tokens[0] == "PROBE_SEGMENTS")
                take_count(tokens, most_segments, 1, p_.segments);
        }
        // Sized after the loop because a count line may stand below the blocks it applies to. With
        // 3 filters and 4 segments, each block gets 3 filter pairs and 5 offsets, the offsets
        // starting at 0.
        p_.rate_blocks.resize(static_cast<std::size_t>(blocks));
        for (probe_rate_block& block : p_.rate_blocks) {
            block.filter_pairs.resize(static_cast<std::size_t>(p_.filters));
            block.segment_offsets.assign(static_cast<std::size_t>(p_.segments) + 1, 0);
        }
        p_.sequences.resize(static_cast<std::size_t>(sequences));
        p_.filter_names.assign(static_cast<std::size_t>(p_.filters), wxString());
    }

    // Stores the count only if it lies within both bounds. A refused or missing count leaves the
    // field as the cleared definition had it, so the tables still get a definite size.
    void take_count(const std::vector<wxString>& tokens, int most, int least, int& field)
    {
        const std::optional<long> n = tokens.size() > 1 ? parse_integer(tokens[1]) : std::nullopt;
        if (!n || *n < least || *n > most) {
            warn(wxString::Format("%s needs a count from %d to %d", tokens[0], least, most));
            return;
        }
        field = static_cast<int>(*n);
    }

    // Reads the first value after the key, as a real or an integer depending on the field's type.
    // A missing or malformed value leaves the field unchanged and, unlike a bad count, gives no
    // warning.
    template <typename T>
    void take_value(const std::vector<wxString>& tokens, T& field)
    {
        if (tokens.size() < 2)
            return;
        if constexpr (std::is_same_v<T, double>) {
            if (const auto v = parse_real(tokens[1]))
                field = *v;
        } else {
            if (const auto v = parse_integer(tokens[1]))
                field = static_cast<T>(*v);
        }
    }

    // Hands one line to the field or helper its key belongs to; unknown keys are passed over
    // without a warning. The order of the last tests matters: PROBE_50M_START_OFFSET also carries
    // a rate prefix, so opens_block must be asked before rate_key_suffix.
    void take_line(const std::vector<wxString>& t)
    {
        const wxString& key = t[0];
        if (key == "PROBE_NAME")
            p_.name = rest_joined(t);
        else if (key == "PROBE_RADIUS")
            take_value(t, p_.radius);
        else if (key == "PROBE_START_ANGLE")
            take_value(t, p_.start_angle);
        else if (key == "PROBE_VECTORS")
            take_value(t, p_.vectors);
        else if (key == "PROBE_ANGLES")
            take_angles(t);
        else if (key == "PROBE_FILTERS")
            take_filter_names(t);
        else if (key == "PROBE_COMPOUNDING_FILTER")
            take_value(t, p_.compounding_filter);
        else if (key == "PROBE_VECTOR_SCALE")
            take_vector_scale(t);
        else if (key == "PROBE_MOTOR_RADIUS") {
            // The presence of this key marks a motor probe, even if its value turns out to be
            // unreadable.
            p_.has_motor = true;
            take_value(t, p_.motor_radius);
        } else if (key == "PROBE_MOTOR_STEPS")
            take_value(t, p_.motor_steps);
        else if (key == "PROBE_MOTOR_FOV")
            take_value(t, p_.motor_field_of_view);
        else if (key == "PROBE_CENTRE_FREQ") {
            // The baseband frequency follows the centre frequency unless a later
            // PROBE_BASEBAND_FREQ line changes it. A baseband line standing above this one is
            // overwritten.
            take_value(t, p_.centre_freq);
            take_value(t, p_.baseband_freq);
        } else if (key == "PROBE_BASEBAND_FREQ")
            take_value(t, p_.baseband_freq);
        else if (key == "PROBE_BANDWIDTH")
            take_value(t, p_.bandwidth);
        else if (key.StartsWith("PROBE_ULAOP_SEQ_"))
            take_sequence_line(t);
        else if (opens_block(key))
            open_block(t);
        else if (!rate_key_suffix(key).empty())
            take_block_line(t, rate_key_suffix(key));
    }

    // Reads one angle per segment and converts degrees to radians, so 90 becomes about 1.571.
    // Reading stops at the first bad token; too few angles leave steering_angles untouched, and
    // surplus ones are ignored.
    void take_angles(const std::vector<wxString>& t)
    {
        std::vector<double> angles;
        for (std::size_t i = 1; i < t.size() && angles.size() < static_cast<std::size_t>(p_.segments); ++i) {
            const auto degrees = parse_real(t[i]);
            if (!degrees)
                break;
            angles.push_back(*degrees * M_PI / 180);
        }
        if (angles.size() < static_cast<std::size_t>(p_.segments)) {
            warn(wxString::Format("PROBE_ANGLES needs %d angles", p_.segments));
            return;
        }
        p_.steering_angles = std::move(angles);
    }

    // Token 1 is the count, so names begin at token 2. For "PROBE_FILTERS 2 Low" the names become
    // "Low" and "Filter 1".
    void take_filter_names(const std::vector<wxString>& t)
    {
        for (std::size_t i = 0; i < p_.filter_names.size(); ++i)
            p_.filter_names[i] = i + 2 < t.size() ? t[i + 2] : wxString::Format("Filter %d", static_cast<int>(i));
    }

    void take_vector_scale(const std::vector<wxString>& t)
    {
        take_value(t, p_.vector_scale);
        p_.effective_vector_scale = p_.vector_scale;
    }

    // Advances to the next preallocated block and makes it the target of the rate lines that
    // follow. The block counts as valid until check_blocks finds taps missing.
    void open_block(const std::vector<wxString>& t)
    {
        probe_rate_block& block = p_.rate_blocks[static_cast<std::size_t>(++block_)];
        // Kept in step with rate_blocks, one entry per opened block, so that check_blocks can name
        // the opening line later.
        block_line_.push_back(line_);
        block.valid = true;
        block.external_clock = t[0] == "PROBE_EXT_FREQ";
        if (block.external_clock) {
            block.sample_rate = 0;
            take_value(t, block.sample_rate);
            return;
        }
        // For a fixed clock the rate comes from the key's prefix and the line's value is the start
        // offset; for an external clock the value is the rate itself.
        for (const rate_key& rate : rate_keys)
            if (t[0].StartsWith(rate.prefix))
                block.sample_rate = rate.rate;
        take_value(t, block.start_offset);
    }

    // Applies a rate line to the block opened last. Only the suffix selects the field for the keys
    // shared by all clocks; the prefix is not compared with that of the block.
    void take_block_line(const std::vector<wxString>& t, const wxString& suffix)
    {
        if (block_ < 0) {
            warn(t[0] + " comes before any sampling-rate block is opened");
            return;
        }
        probe_rate_block& block = p_.rate_blocks[static_cast<std::size_t>(block_)];
        if (suffix == "START_OFFSET")
            take_value(t, block.start_offset);
        else if (suffix == "SEGMENT_OFFSETS")
            take_segment_offsets(t, block);
        else if (suffix == "FILTER_LENGTH")
            take_tap_count(t, block.filter_length);
        else if (suffix == "FILTER_HALF")
            take_tap_count(t, block.filter_half);
        else if (suffix == "REAL_FILTER" || suffix == "IMAG_FILTER")
            take_taps(t, block, suffix == "REAL_FILTER");
        else if (t[0].StartsWith("PROBE_EXT_"))
            take_external_line(t, suffix, block);
    }

    // Keys only the external clock's lines give.
    void take_external_line(const std::vector<wxString>& t, const wxString& suffix, probe_rate_block& block)
    {
        if (suffix == "FREQ_INDEX")
            take_value(t, block.scanner_rate_index);
        else if (suffix == "CENTRE_FREQ") {
            take_value(t, block.centre_freq);
            take_value(t, block.baseband_freq);
        } else if (suffix == "BASEBAND_FREQ")
            take_value(t, block.baseband_freq);
        else if (suffix == "BANDWIDTH")
            take_value(t, block.bandwidth);
    }

    // Zero is a legal length: check_blocks passes over such a block, and complex_filter_rf treats
    // its data as ready-made pairs.
    void take_tap_count(const std::vector<wxString>& t, int& field)
    {
        const std::optional<long> n = t.size() > 1 ? parse_integer(t[1]) : std::nullopt;
        if (!n || *n < 0 || *n > most_taps) {
            warn(wxString::Format("%s needs a tap count from 0 to %d", t[0], most_taps));
            return;
        }
        field = static_cast<int>(*n);
    }

    // Collects into a local vector first, so a short or malformed line leaves the block's earlier
    // offsets whole. One offset more than there are segments is required, and further tokens are
    // ignored.
    void take_segment_offsets(const std::vector<wxString>& t, probe_rate_block& block)
    {
        std::vector<int> offsets;
        for (std::size_t i = 1; i < t.size() && offsets.size() < block.segment_offsets.size(); ++i) {
            const auto v = parse_integer(t[i]);
            if (!v)
                break;
            offsets.push_back(static_cast<int>(*v));
        }
        if (offsets.size() < block.segment_offsets.size()) {
            warn(wxString::Format("%s needs %d offsets", t[0], static_cast<int>(block.segment_offsets.size())));
            return;
        }
        block.segment_offsets = std::move(offsets);
    }

    // Stores one tap array, the real or the imaginary half, for the filter numbered by token 1.
    // The number of taps read is the block's filter_length at this moment, so the FILTER_LENGTH
    // line has to come before the tap lines. With a length of 0 an empty array is stored without a
    // warning.
    void take_taps(const std::vector<wxString>& t, probe_rate_block& block, bool real)
    {
        const std::optional<long> index = t.size() > 1 ? parse_integer(t[1]) : std::nullopt;
        if (!index || *index < 0 || *index >= p_.filters) {
            warn(wxString::Format("%s names no filter of the %d the file declares", t[0], p_.filters));
            return;
        }
        std::vector<int> taps;
        for (std::size_t i = 2; i < t.size() && taps.size() < static_cast<std::size_t>(block.filter_length); ++i) {
            const auto v = parse_integer(t[i]);
            if (!v)
                break;
            taps.push_back(static_cast<int>(*v));
        }
        if (taps.size() < static_cast<std::size_t>(block.filter_length)) {
            warn(wxString::Format("%s needs %d taps", t[0], block.filter_length));
            return;
        }
        probe_rate_block::filter_pair& pair = block.filter_pairs[static_cast<std::size_t>(*index)];
        (real ? pair.real : pair.imaginary) = std::move(taps);
    }

    // A SEQ_NAME line moves on to the next preallocated sequence; ITEM and BLOCK lines add to the
    // current one. Items accumulate over several lines rather than replacing each other.
    void take_sequence_line(const std::vector<wxString>& t)
    {
        if (t[0] == "PROBE_ULAOP_SEQ_NAME") {
            p_.sequences[static_cast<std::size_t>(++sequence_)].name = rest_joined(t);
            return;
        }
        if (t[0] != "PROBE_ULAOP_SEQ_ITEM" && t[0] != "PROBE_ULAOP_SEQ_BLOCK")
            return;
        if (sequence_ < 0) {
            warn(t[0] + " comes before any sequence is named");
            return;
        }
        probe_definition::sequence& seq = p_.sequences[static_cast<std::size_t>(sequence_)];
        if (t[0] == "PROBE_ULAOP_SEQ_ITEM") {
            seq.items.insert(seq.items.end(), t.begin() + 1, t.end());
            return;
        }
        // Tokens that are not integers are dropped before counting, so "5 x" is taken as a single
        // value.
        std::vector<int> values;
        for (std::size_t i = 1; i < t.size(); ++i)
            if (const auto v = parse_integer(t[i]))
                values.push_back(static_cast<int>(*v));
        // The number of values selects the form: "5" gives {true, 5, 0, 0, false} and "3 7 1"
        // gives {false, 0, 3, 7, true}. Any other number of values adds nothing.
        if (values.size() == 1)
            seq.blocks.push_back({true, values[0], 0, 0, false});
        else if (values.size() == 3)
            seq.blocks.push_back({false, 0, values[0], values[1], values[2] != 0});
    }

    // A filtering block needs, for every filter, both tap arrays covering the centred window.
    void check_blocks()
    {
        for (std::size_t b = 0; b < p_.rate_blocks.size(); ++b) {
            probe_rate_block& block = p_.rate_blocks[b];
            line_ = block_line_[b];
            if (block.filter_length == 0)
                continue;
            // A filter_half of 16 gives a window of 33 taps, the centre and 16 on each side, so
            // filter_length must be at least 33 as well.
            const int window = 2 * block.filter_half + 1;
            bool complete = window <= block.filter_length;
            for (const probe_rate_block::filter_pair& pair : block.filter_pairs)
                complete = complete && static_cast<int>(pair.real.size()) >= window &&
                           static_cast<int>(pair.imaginary.size()) >= window;
            if (!complete) {
                wxLogWarning("Probe file %s, line %d: the sampling-rate block opened here lacks %d real and imaginary "
                             "taps for each of its %d filters; the block cannot be used.",
                             file_, line_, window, p_.filters);
                // The block stays in the table, so the others keep their places; complex_filter_rf
                // in rf_conversion.cpp refuses it by this flag.
                block.valid = false;
            }
        }
    }

    // Only a reference: the caller's vector has to outlive the parser, as it does in
    // parse_probe_definition, where the parser is a temporary.
    const std::vector<wxString>& lines_;
    wxString file_;
    // Counts from 1, as warnings show it. Both passes set it, and check_blocks sets it back to a
    // block's opening line.
    int line_ = 0;
    // Both this index and sequence_ start at -1, meaning none opened yet, and are incremented
    // before use. Lines that need an open block or sequence are refused while it is still -1.
    int block_ = -1;
    int sequence_ = -1;
    std::vector<int> block_line_;
    probe_definition p_ = cleared_probe_definition();
};

// Scales each tap by 0.9 and cuts towards zero, so 105 becomes 94 and -105 becomes -94. It must
// run once per load, since a second call would shrink the taps again; parse_probe_definition
// itself returns them unscaled.
void scale_taps(probe_definition& p)
{
    for (probe_rate_block& block : p.rate_blocks)
        for (probe_rate_block::filter_pair& pair : block.filter_pairs)
            for (std::vector<int>* taps : {&pair.real, &pair.imaginary})
                for (int& tap : *taps)
                    tap = static_cast<int>(static_cast<float>(tap) * 0.9f);
}

// Replaces the file-wide frequencies with those of the block for the current rate setting. A
// centre frequency of 0 means the block gives none of its own, and then all three file-wide values
// stay.
void take_block_frequencies(probe_definition& p)
{
    const probe_rate_block* block = p.rate_block(static_cast<int>(res->rf_freq->read()));
    if (!block || block->centre_freq == 0)
        return;
    p.centre_freq = block->centre_freq;
    p.bandwidth = block->bandwidth;
    p.baseband_freq = block->baseband_freq;
}

// Matches the name exactly, case included, and also requires a motor radius line in the file. For
// other probes flapping is switched off along with the type.
void set_motor_type(const probe_definition& p)
{
    if (p.has_motor && p.name == "RSP 6-12MHz") {
        res->flap_type->write(1);
    } else {
        res->flap_type->write(0);
        res->flapping->write(false);
    }
}

// Frames converted with the old definition are converted again at their next use.
void announce_new_definition()
{
    res->rf_redraw->write();
    base_res_t::make_pending_writes_happen();
}

// Stays silent unless RF frames are loaded, since without them no probe is needed.
void warn_no_probe_file()
{
    if (!res->buf_rf->read() || res->buf_frames->read() <= 0)
        return;
    const long letter = res->rf_probe->read();
    // A negative number means that no letter is set, so only the name can be reported. Otherwise
    // the number becomes a letter, 0 giving A, with anything above 25 shown as Z.
    if (letter < 0)
        wxLogWarning("Configuration file not found for probe '%s'.", res->rf_probe_name->read());
    else
        wxLogWarning("Configuration file not found for probe '%c', with name '%s'.",
                     static_cast<char>('A' + std::min(letter, 25L)), res->rf_probe_name->read());
}

// Adds one entry per PROBE_NAME line of each matching file. A name already listed is skipped, so
// the folder handled first takes precedence. A missing folder or an unreadable file is passed over
// quietly.
void add_probe_files_of(const wxString& folder)
{
    wxDir dir;
    if (folder.empty() || !wxDir::Exists(folder) || !dir.Open(folder))
        return;
    std::vector<wxString> names;
    wxString name;
    for (bool more = dir.GetFirst(&name, "probe*.cfg", wxDIR_FILES); more; more = dir.GetNext(&name))
        names.push_back(name);
    // The directory gives names in no fixed order; sorting makes it predictable which of two files
    // with the same probe name is kept.
    std::sort(names.begin(), names.end());
    for (const wxString& file_name : names) {
        const wxString path = wxFileName(folder, file_name).GetFullPath();
        std::vector<wxString> lines;
        if (!read_probe_file_lines(path, lines))
            continue;
        for (const wxString& line : lines) {
            const std::vector<wxString> tokens = tokens_of(line);
            if (tokens.empty() || tokens[0] != "PROBE_NAME")
                continue;
            const wxString probe = rest_joined(tokens);
            const bool listed = std::any_of(rf_probe_list.begin(), rf_probe_list.end(),
                                            [&](const probe_list_entry& e) { return e.name == probe; });
            if (!listed)
                rf_probe_list.push_back({probe, probe_letter_number(file_name), path});
        }
    }
}

int index_of_name(const wxString& name)
{
    for (std::size_t i = 0; i < rf_probe_list.size(); ++i)
        if (rf_probe_list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

probe_definition parse_probe_definition(const std::vector<wxString>& lines, const wxString& file_name)
{
    return probe_file_parser(lines, file_name).parse();
}

bool read_probe_file_lines(const wxString& path, std::vector<wxString>& lines)
{
    // A missing or unreadable file is no error here; one that is no file is refused by name.
    if (file_gate::refuse_logged(path))
        return false;
    const std::optional<std::string> read = file_gate::read_whole(path.utf8_string());
    if (!read)
        return false;
    const std::string& bytes = *read;
    wxString text;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        text = wxString::FromUTF8(bytes.data() + 3, bytes.size() - 3);
    else if (bytes.rfind("\xFF\xFE", 0) == 0)
        text = wxString(bytes.data() + 2, wxMBConvUTF16LE(), bytes.size() - 2);
    else if (bytes.rfind("\xFE\xFF", 0) == 0)
        text = wxString(bytes.data() + 2, wxMBConvUTF16BE(), bytes.size() - 2);
    else
        text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Cleared only once the file has been read, so on failure the caller's lines are unchanged.
    lines.clear();
    // Empty lines are kept as tokens of their own; dropping them would shift the line numbers in
    // the parser's warnings.
    wxStringTokenizer split(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (split.HasMoreTokens())
        lines.push_back(split.GetNextToken());
    return true;
}

long probe_letter_number(const wxString& file_name)
{
    // "probeA.cfg" has 10 characters with the letter at index 5. Only the length and that letter
    // are checked here; the rest of the pattern comes from the folder search. A lower-case letter
    // gives -1.
    if (file_name.length() != 10)
        return -1;
    const wxUniChar letter = file_name[5];
    return letter >= 'A' && letter <= 'Z' ? static_cast<long>(letter.GetValue() - 'A') : -1;
}

wxString built_in_probe_name(long number)
{
    // Numbers without a name give "no probe", which select_probe looks up like any other name and
    // finds only if some file declares it.
    switch (number) {
    case 0: return "Diasus 5-10MHz";
    case 1: return "Diasus 8-16MHz";
    case 2: return "Diasus 10-22MHz";
    case 3: return "Diasus 16-28MHz";
    case 4: return "Terason 7L3V";
    case 5: return "Terason 5C2A";
    case 6: return "Terason 12L5V";
    case 12: return "Terason 8EC4V";
    default: return "no probe";
    }
}

void list_probe_files_in(const std::vector<wxString>& folders)
{
    rf_probe_list.clear();
    for (const wxString& folder : folders)
        add_probe_files_of(folder);
    // Sorting comes last because precedence between folders depends on the order of adding. It
    // also moves entries, so an index taken before a rebuild cannot be used after it.
    std::stable_sort(rf_probe_list.begin(), rf_probe_list.end(),
                     [](const probe_list_entry& a, const probe_list_entry& b) { return a.name.compare(b.name) < 0; });
}

void list_probe_files()
{
    // A data file named relatively (on the command line) lies in the working folder.
    wxFileName data_file = res->ascii_filename->read();
    data_file.MakeAbsolute();
    list_probe_files_in({res->exec_dir->read(), data_file.GetPath()});
}

int select_probe()
{
    // A name that is set decides alone: if it is not listed the result is -1, and the letter is
    // not tried.
    const wxString name = res->rf_probe_name->read();
    if (!name.empty())
        return index_of_name(name);
    const long letter = res->rf_probe->read();
    if (letter < 0)
        return -1;
    // A file with the wanted letter comes before the built-in name. If two folders hold different
    // probes under the same letter, the one whose name sorts first is taken.
    for (std::size_t i = 0; i < rf_probe_list.size(); ++i)
        if (rf_probe_list[i].code == letter)
            return static_cast<int>(i);
    return index_of_name(built_in_probe_name(letter));
}

int current_probe_index()
{
    return current_probe;
}

bool read_probe_data()
{
    // Clearing first means that each failure path below leaves an empty definition rather than the
    // previous probe's.
    clear_probe_data();
    list_probe_files();
    current_probe = select_probe();
    if (current_probe < 0) {
        warn_no_probe_file();
        announce_new_definition();
        return false;
    }
    const probe_list_entry& entry = rf_probe_list[static_cast<std::size_t>(current_probe)];
    std::vector<wxString> lines;
    // The index chosen above stays in current_probe even when the file cannot be read now; only
    // the definition is empty.
    if (!read_probe_file_lines(entry.path, lines)) {
        announce_new_definition();
        return false;
    }
    rf_probe = parse_probe_definition(lines, wxFileName(entry.path).GetFullName());
    // Needs the parsed blocks, so it follows the parse. The announcement comes last, once rf_probe
    // holds its final values.
    take_block_frequencies(rf_probe);
    scale_taps(rf_probe);
    set_motor_type(rf_probe);
    announce_new_definition();
    return true;
}

// The persistence history goes too, as it was built from frames filtered with the old definition.
// The probe list and current_probe are not touched.
void clear_probe_data()
{
    rf_probe = cleared_probe_definition();
    free_persistence_history();
}

}  // namespace rf_utility
