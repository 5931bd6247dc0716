/*
 * Reads one slice, or just the header, of a file made of a block directory and records that each
 * precede their samples. read_directory collects the block offsets and the two dates,
 * first_image_block finds where the slices begin, and read_record decodes the chosen block.
 * usable_image must accept that record before its size is used to read samples. Lengths go from
 * millimetres to centimetres when the slice is stored.
 */
#include "import/block_volume_reader.h"

#include "import/volume_reader_support.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t record_bytes = 128;

// Built byte by byte, so neither alignment nor the host's byte order matters: 2C 01 00 00 gives
// 300.
std::int32_t int32_at(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                        | std::uint32_t(p[3]) << 24);
}

float float_at(const std::uint8_t* p)
{
    const std::uint32_t bits = std::uint32_t(int32_at(p));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct packed_date {
    int day, month, year;
};

// The day takes the low five bits, the month the next four and the year the rest. For 1024751 that
// gives day 15, month 7 and year 2001.
packed_date unpack_date(std::int32_t v)
{
    return {v & 0x1F, (v >> 5) & 0xF, v / 512};
}

struct block_record {
    std::int32_t kind = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t image_flag = 0;
    float x_mm = 0, y_mm = 0, thickness_mm = 0, position_mm = 0;
    std::int64_t samples_at = 0;
};

struct block_volume {
    std::vector<std::int64_t> offsets;
    std::int32_t birth = 0;
    std::int32_t scan = 0;
};

// Appends to `volume.offsets`, so it expects an empty volume.
bool read_directory(volume_file& file, block_volume& volume)
{
    std::uint8_t head[8];
    if (!file.read_at(32, head, sizeof head) || int32_at(head) != 1)
        return false;
    const std::int32_t n = int32_at(head + 4);
    // Bounds the table's allocation before a count from the file is trusted with it.
    if (n < 1 || n > 2048)
        return false;
    std::vector<std::uint8_t> table(std::size_t(n) * 4);
    if (!file.read_at(40, table.data(), table.size()))
        return false;
    // Taken as unsigned, so an offset of 2 GiB or more stays positive in 64 bits.
    for (std::int32_t i = 0; i < n; ++i)
        volume.offsets.push_back(std::uint32_t(int32_at(&table[std::size_t(i) * 4])));
    // The dates follow the table, so their place moves with n: ten blocks put the first at 220 and
    // the second at 380.
    const std::int64_t dates_at = 40 + std::int64_t(n) * 4 + 140;
    std::uint8_t date[4];
    if (!file.read_at(dates_at, date, 4))
        return false;
    volume.birth = int32_at(date);
    if (!file.read_at(dates_at + 4 + 156, date, 4))
        return false;
    volume.scan = int32_at(date);
    return true;
}

bool read_record(volume_file& file, std::int64_t at, block_record& record)
{
    std::uint8_t raw[record_bytes];
    if (!file.read_at(at, raw, sizeof raw))
        return false;
    record.kind = int32_at(raw);
    record.width = int32_at(raw + 8);
    record.height = int32_at(raw + 12);
    record.image_flag = int32_at(raw + 16);
    record.x_mm = float_at(raw + 24);
    record.y_mm = float_at(raw + 28);
    record.thickness_mm = float_at(raw + 36);
    record.position_mm = float_at(raw + 40);
    record.samples_at = at + record_bytes;
    return true;
}

// The index of the first image block, or -1.
int first_image_block(volume_file& file, const block_volume& volume)
{
    for (std::size_t i = 0; i < volume.offsets.size(); ++i) {
        block_record record;
        // An unreadable record ends the search, so a bad offset ahead of the first image block
        // rejects the whole file.
        if (!read_record(file, volume.offsets[i], record))
            return -1;
        if (record.image_flag == 1)
            return int(i);
    }
    return -1;
}

// An image block whose samples lie in the file.
bool usable_image(const volume_file& file, const block_record& r)
{
    // Written as !(x >= 0) so that a NaN size is refused too; zero passes.
    if (r.kind != 1 || r.width < 0 || r.height < 0 || !(r.x_mm >= 0) || !(r.y_mm >= 0))
        return false;
    if (r.width > max_volume_extent || r.height > max_volume_extent)
        return false;
    // Two bytes per sample: a 512 x 512 slice needs 524288 bytes after its record.
    return std::int64_t(r.width) * r.height * 2 <= file.size() - r.samples_at;
}

} // namespace

long read_block_volume(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    volume_file source(file.GetFullPath().utf8_string());
    block_volume volume;
    if (!source.is_open() || !read_directory(source, volume))
        return 0;
    const int first = first_image_block(source, volume);
    // Slices count from the first image block: with that at 2, file_frame 3 is block 5. A negative
    // file_frame looks at the first image block itself.
    const long block = long(first) + std::max(file_frame, 0);
    if (first < 0 || block >= long(volume.offsets.size()))
        return 0;
    block_record record;
    if (!read_record(source, volume.offsets[std::size_t(block)], record))
        return 0;
    if (!usable_image(source, record)) {
        // A record of another kind fails silently; only one that claims kind 1 is worth a warning.
        if (record.kind == 1 && volume_reader_reports(frame, file_frame))
            wxLogWarning("%s: the image block's size or place does not fit the file.", file.GetFullName());
        return 0;
    }
    if (file_frame < 0)
        return 1;
    volume_header header;
    header.width = record.width;
    header.height = record.height;
    // Counts every block from the first image block to the end, without looking at the later
    // records' flags.
    header.slices = long(volume.offsets.size()) - first;
    header.x_mm = record.x_mm;
    header.y_mm = record.y_mm;
    header.slope = 1;
    // A stored 1000 therefore stands for 0.
    header.intercept = -1000;
    const long pixels = long(record.width) * record.height;
    if (frame == -1) {
        write_volume_header(file, header);
        return pixels;
    }
    if (!volume_fits_data_set(header))
        return 0;
    if (!read_slice16(source, record.samples_at, pixels, false, samples16))
        return 0;
    const float pose[6] = {0, 0, record.position_mm / 10, 0, 0, 0};
    store_volume_frame(frame, header, pose, record.thickness_mm / 10.0, pose_out);
    // Only the first frame writes the dates, so loading a series says them once.
    if (frame == 0) {
        const packed_date s = unpack_date(volume.scan);
        const packed_date b = unpack_date(volume.birth);
        res->alert_string->write(wxString::Format("Scanned on %02d/%02d/%04d, DOB %02d/%02d/%04d", s.day, s.month,
                                                  s.year, b.day, b.month, b.year));
    }
    return pixels;
}
