// NIfTI-1 and Analyze files written by nibabel at test time, drawn at random from fixed seeds
// (printed with every failure): data types, byte orders, scalings, sform and qform codes,
// units of space, SPM origins, rotations, reflections, anisotropic voxels, slanted slices,
// single files, compressed files and pairs, opened by either file. Each is read with every
// voxel's value and centre where nibabel puts them (a NIfTI file's in metres or microns
// converted to millimetres, as ITK converts them; nibabel keeps the file's unit), values that 16-bit
// samples cannot hold (fractions, wide spans, NaNs) to the step a notice names; or refused
// through File > Open, naming the file and the fault, without a word about DICOM.
#include "resources/mtx.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/held_values_notice.h"
#include "tests/import/quiet_import_ui.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Writes `count` files for the seed into the folder, lists them in cases<seed>.txt (file, "read"
// or "refuse", the words the refusal must hold or the notice a read must give, a description)
// and, for each file to be read,
// nibabel's reading in <file>.truth: the size, the affine to RAS millimetres (rows of four) and
// the values, x fastest, all little-endian.
constexpr const char* writer_script = R"(
import sys, gzip, struct, numpy as np, nibabel as nib
folder, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(seed)
# Units of space, their faults and SPM's origins come from a draw of their own, so that the
# files of the first draw stay as they were.
units_rng = np.random.default_rng(seed + 1000)

def rotation():
    w, x, y, z = rng.normal(size=4) / 1.0
    n = np.sqrt(w * w + x * x + y * y + z * z); w, x, y, z = w / n, x / n, y / n, z / n
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])

def placement(shear=0.0, slant=0.0):
    m = rotation()
    if rng.random() < 0.5:
        m[:, 2] *= -1
    m = m @ np.diag(rng.uniform(0.2, 3.0, 3))
    m[:, 1] += shear * m[:, 0]
    m[:, 2] += slant * m[:, 0]
    a = np.eye(4); a[:3, :3] = m; a[:3, 3] = rng.uniform(-120, 120, 3)
    return a

def in_unit(a, per_mm):
    a = a.copy(); a[:3, :] *= per_mm
    return a

ranges = {'u1': (0, 255), 'i1': (-128, 127), 'i2': (-32768, 32767), 'u2': (0, 65535),
          'i4': (-2**31, 2**31 - 1), 'u4': (0, 2**32 - 1), 'f4': (-10**6, 10**6), 'f8': (-10**9, 10**9)}

def stored_values(kind, shape, fault):
    lo, hi = ranges[kind]
    span = min(hi - lo, 10**6 if fault == 'wide' else 65535)
    low = int(rng.integers(lo, hi - span + 1))
    flat = (low + rng.integers(0, span + 1, size=int(np.prod(shape)))).astype(np.float64)
    if fault == 'wide':
        flat[0], flat[-1] = low, low + span
    if fault == 'fractional':
        flat += rng.uniform(0.05, 0.95, flat.size)
    if fault == 'nan':
        flat[1] = np.nan
    return flat.reshape(shape, order='F')

def distinct_corners(v):
    # The Analyze reader takes four equal corners for padding: nibabel knows no such rule.
    for k in range(v.shape[2] if v.ndim > 2 else 1):
        s = v[..., k] if v.ndim > 2 else v
        s[0, 0], s[-1, 0], s[0, -1], s[-1, -1] = s[0, 0], s[0, 0] + 1, s[0, 0] + 2, s[0, 0] + 3

def patch(path, big, fields):
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rb') as f:
        b = bytearray(f.read())
    for at, form, value in fields:
        struct.pack_into(('>' if big else '<') + form, b, at, value)
    with opener(path, 'wb') as f:
        f.write(b)

refusals = {'unit_code': 'a unit of space of code', 'shear': 'not square', 'complex': 'complex values', 'rgb': 'RGB colour values',
            'int64': '64-bit integer values', 'four_d': 'more than three dimensions', 'nifti2': 'NIfTI-2'}
# Values 16-bit samples cannot hold: said with the step they are held to, or the NaNs counted.
notices = {'fractional': 'steps', 'wide': 'steps', 'nan': 'not a number'}
lines = []
for n in range(count):
    name = 'c%d_%d' % (seed, n)
    form = str(rng.choice(['nii', 'nii.gz', 'pair', 'analyze']))
    analyze = form == 'analyze'
    kinds = ['u1', 'i2', 'i4', 'f4', 'f8'] if analyze else list(ranges)
    kind = str(rng.choice(kinds))
    big = bool(rng.random() < 0.4)
    shape = tuple(int(s) for s in rng.integers(3 if analyze else 1, 7, size=3))
    if rng.random() < 0.15:
        shape = shape[:2]
    faults = ['none'] * 12 + ['fractional', 'wide', 'nan', 'complex', 'rgb', 'four_d']
    faults += [] if analyze else ['shear', 'int64', 'nifti2']
    fault = str(rng.choice(faults))
    if not analyze and fault == 'none' and units_rng.random() < 0.15:
        fault = 'unit_code'
    if fault == 'wide':
        kind = 'i4'
    if fault in ('fractional', 'nan'):
        kind = str(rng.choice(['f4', 'f8']))
        # Three fractions at least: two are the ends of the range, which the steps hold exactly.
        shape = (max(shape[0], 3 if fault == 'fractional' else 2),) + shape[1:]
    sform_code = int(rng.choice([0, 1, 2, 4])) if fault != 'shear' else int(rng.choice([1, 2]))
    qform_code = int(rng.choice([0, 1, 2]))
    scaling = str(rng.choice(['none', 'fixed', 'random', 'negative', 'zero'] + (['calibrated'] if analyze else [])))
    endian = '>' if big else '<'
    values = stored_values(kind, shape, fault)
    if analyze:
        distinct_corners(values)
    data = values.astype(endian + kind)
    if fault == 'complex':
        data = (values + 1j * values).astype(endian + 'c8')
    elif fault == 'rgb':
        data = np.zeros(shape, dtype=[('R', 'u1'), ('G', 'u1'), ('B', 'u1')])
    elif fault == 'int64':
        data = values.astype(endian + 'i8')
    elif fault == 'four_d':
        data = np.stack([data, data], axis=-1)
    if analyze:
        header = nib.spm2analyze.Spm2AnalyzeHeader(endianness=endian)
        image = nib.Spm2AnalyzeImage
    elif fault == 'nifti2':
        header = nib.nifti2.Nifti2Header(endianness=endian)
        image = nib.Nifti2Image
    else:
        header = (nib.nifti1.Nifti1PairHeader if form == 'pair' else nib.Nifti1Header)(endianness=endian)
        image = nib.Nifti1Pair if form == 'pair' else nib.Nifti1Image
    header.set_data_dtype(data.dtype)
    header.set_data_shape(data.shape)
    # Sizes and places in the file's unit of space, of the same lengths in millimetres whatever it is.
    unit = 'unknown' if analyze else str(units_rng.choice(['unknown', 'mm', 'meter', 'micron']))
    per_mm = {'meter': 0.001, 'micron': 1000.0}.get(unit, 1.0)
    if analyze or qform_code == 0:
        header.set_zooms(tuple(rng.uniform(0.2, 3.0, data.ndim) * per_mm))
    if analyze and units_rng.random() < 0.5:
        # SPM's origin voxel, within reach of the grid or not.
        header['origin'][:3] = units_rng.integers(-8, 14, size=3)
    if not analyze:
        header.set_xyzt_units(xyz=unit)
        if qform_code:
            header.set_qform(in_unit(placement(), per_mm), code=qform_code)
        else:
            header.set_qform(None)
        slant = rng.uniform(-0.5, 0.5) if rng.random() < 0.3 else 0.0
        header.set_sform(in_unit(placement(shear=0.3 if fault == 'shear' else 0.0, slant=slant), per_mm),
                         code=sform_code)
    path = name + {'nii': '.nii', 'nii.gz': '.nii.gz', 'pair': '.hdr', 'analyze': '.hdr'}[form]
    nib.save(image(data, None, header=header, dtype=data.dtype), folder + '/' + path)
    # A pair may be opened by its image file too.
    opened = name + '.img' if path.endswith('.hdr') and rng.random() < 0.3 else path
    slope, inter = {'none': (float('nan'), float('nan')), 'fixed': (2.0, -100.0),
                    'random': (rng.uniform(0.01, 10), rng.uniform(-1000, 1000)),
                    'negative': (-rng.uniform(0.01, 10), rng.uniform(-1000, 1000)),
                    'zero': (0.0, 55.0), 'calibrated': (0.0, 0.0)}[scaling]
    fields = [(112, 'f', slope), (116, 'f', inter)]
    if fault == 'unit_code':
        fields += [(123, 'B', int(units_rng.integers(4, 8)))]
    if scaling == 'calibrated':
        fields += [(140, 'i', int(np.nanmax(values))), (144, 'i', int(np.nanmin(values)) - 7),
                   (124, 'f', rng.uniform(100, 900)), (128, 'f', rng.uniform(-900, 0))]
    patch(folder + '/' + path, big, fields)
    description = '%s %s %s shape %s sform %d qform %d unit %s scaling %s (%g, %g) fault %s' % (
        form, kind, endian, shape, sform_code, qform_code, unit, scaling, slope, inter, fault)
    if fault in refusals:
        lines.append('\t'.join([opened, 'refuse', refusals[fault], description]))
        continue
    img = nib.load(folder + '/' + path)
    read = np.asarray(img.get_fdata(), dtype='<f8')
    affine = img.affine[:3] / per_mm
    size = tuple(read.shape) + (1,) * (3 - read.ndim)
    with open(folder + '/' + opened + '.truth', 'wb') as f:
        f.write(struct.pack('<3i', *size))
        f.write(np.asarray(affine, dtype='<f8').tobytes())
        f.write(read.reshape(-1, order='F').tobytes())
    lines.append('\t'.join([opened, 'read', notices.get(fault, ''), description]))
with open(folder + '/cases%d.txt' % seed, 'w') as f:
    f.write('\n'.join(lines) + '\n')
)";

// The path is absolute, so the interpreter does not depend on PATH; numpy and nibabel must be
// installed for this one.
constexpr const char* python = "/usr/bin/python3";

// One tab-separated line of the script's list. The words are empty for a read that needs no
// notice, and the description serves only the failure trace.
struct drawn_case {
    std::string file;
    bool read = false;
    // Words the refusal must hold; of a read, "steps" or "not a number" for a notice it must give
    std::string words;
    std::string description;
};

// The fields follow the order of a .truth file: three 4-byte integers, twelve doubles row by row,
// then the values from byte 108 on (12 + 96). An image of two dimensions has 1 as its third size,
// so the loops over frames need no special case.
struct nibabel_reading {
    int size[3] = {};
    double affine[3][4] = {};
    std::vector<double> values;  // x fastest
};

// The script decides what is expected and the fixture compares: draw() makes the files and the
// list, then each case goes to expect_as_nibabel_reads() or expect_refused(). Both look only at
// log records added since they began, so messages of earlier cases neither satisfy nor fail a
// later one.
class nifti_file_test : public with_import_ui<dicom_import_test, quiet_import_ui> {
protected:

    // Gives UTF-8 text, as the standard streams and the shell command take it. An empty name
    // stands for the test's folder itself, which draw() hands to the script as the place to write
    // in.
    std::string file(const std::string& name) { return path(wxString::FromUTF8(name)).utf8_string(); }

    // nibabel writes the seed's files; an empty list when it could not.
    std::vector<drawn_case> draw(int seed, int count)
    {
        // The stream is a temporary, closed at the end of this statement, so the whole script is
        // on disk before Python starts. A named stream could still hold part of it in its buffer.
        std::ofstream(file("write_cases.py")) << writer_script;
        // The quotes keep a folder with spaces in its name one argument; the script takes folder,
        // seed and count by position.
        const std::string command = std::string(python) + " '" + file("write_cases.py") + "' '" + file("") + "' "
                                    + std::to_string(seed) + " " + std::to_string(count);
        // A failed run gives no cases rather than a part of them, and the caller's check of the
        // count then stops the test with the name of the package needed.
        if (std::system(command.c_str()) != 0)
            return {};
        std::vector<drawn_case> cases;
        std::ifstream list(file("cases" + std::to_string(seed) + ".txt"));
        std::string line;
        // The script ends its last line with a newline, after which getline finds nothing more and
        // fails, so no empty case is added: 40 files give 40 cases.
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            drawn_case c;
            std::string expect;
            // The order is that of the script's join. An empty field still ends in its tab, so a
            // line such as "name, read, nothing, description" leaves the words empty and the
            // description in its place. Descriptions hold spaces and commas but no tabs.
            std::getline(fields, c.file, '\t');
            std::getline(fields, expect, '\t');
            std::getline(fields, c.words, '\t');
            std::getline(fields, c.description, '\t');
            // Anything other than "read" counts as a refusal.
            c.read = expect == "read";
            cases.push_back(c);
        }
        return cases;
    }

    nibabel_reading truth_of(const drawn_case& c)
    {
        nibabel_reading t;
        std::ifstream in(file(c.file + ".truth"), std::ios::binary);
        // The bytes go straight into the integers and doubles, which is right on a little-endian
        // machine, the order the script writes whatever the byte order of the image file.
        in.read(reinterpret_cast<char*>(t.size), sizeof t.size);
        in.read(reinterpret_cast<char*>(t.affine), sizeof t.affine);
        // The vector must have its full size before the read below fills it. Each size is widened
        // first, so the product is not formed in int.
        t.values.resize(std::size_t(t.size[0]) * std::size_t(t.size[1]) * std::size_t(t.size[2]));
        in.read(reinterpret_cast<char*>(t.values.data()), std::streamsize(t.values.size() * sizeof(double)));
        return t;
    }

    // Every frame read; the worst distance (mm) of a voxel's centre from nibabel's, and every
    // value nibabel's (a NaN or infinity: 0): within 1e-6 of it (relative to the value, or to one
    // step of the scaling near 0) when nothing is said, within half the step a notice names when
    // the values are held to steps, the notice's count of values that are not numbers nibabel's.
    void expect_as_nibabel_reads(const drawn_case& c, const std::string& trace)
    {
        const nibabel_reading t = truth_of(c);
        const wxString name = path(wxString::FromUTF8(c.file));
        // The log grows over all cases; records from this index on belong to this file.
        const std::size_t mark = log.records().size();
        // Overwrites the status line of the file before, so that the comparison at the end cannot
        // pass on an old notice.
        res->alert_string->write(" ");
        // The result of a read is the pixel count of one frame, not of the volume: a file of 5 x 4
        // x 3 gives 20. A failed ASSERT leaves this method only, so the cases after it are still
        // tried.
        ASSERT_EQ(read(name).result, long(t.size[0]) * t.size[1]) << trace;
        ASSERT_EQ(res->buf_width->pending_value(), t.size[0]) << trace;
        ASSERT_EQ(res->buf_height->pending_value(), t.size[1]) << trace;
        ASSERT_EQ(res->buf_frames->pending_value(), t.size[2]) << trace;
        // Value = sample * slope + intercept. These are the numbers the import kept, which need
        // not be those in the file's header: values held to steps get a slope of the import's own.
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        const double xs = res->xscale->pending_value(), ys = res->yscale->pending_value();
        const held_values_notice notice = held_values_notice_of(log, mark, c.file);
        // The greatest errors over the whole volume are collected and judged once after the loops,
        // so that a misplaced or misscaled file gives one failure rather than one for each voxel.
        double worst_mm = 0, worst_relative = 0, worst_in_steps = 0;
        // The high end starts at lowest(), the most negative double. min() is the smallest
        // positive one and would stay as the maximum of a file whose values are all negative.
        double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
        long not_numbers = 0;
        // A value that is not finite enters the range as 0, since 0 is what the import holds in
        // its place and the steps must reach it. Values 5, NaN and 9 give a range of 0 to 9 and a
        // count of 1.
        for (const double v : t.values) {
            not_numbers += std::isfinite(v) ? 0 : 1;
            low = std::min(low, std::isfinite(v) ? v : 0);
            high = std::max(high, std::isfinite(v) ? v : 0);
        }
        for (int k = 0; k < t.size[2]; ++k) {
            // Frames are read one at a time by index, so a wrong offset into the file for a later
            // slice shows as wrong values there.
            const frame f = read_frame(name, k, k);
            ASSERT_EQ(f.result, long(t.size[0]) * t.size[1]) << trace << " frame " << k;
            // Each frame has a pose of its own, so slanted slices are checked by where every frame
            // lies and not by a spacing between them.
            const mtx placed = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
            for (int j = 0; j < t.size[1]; ++j)
                for (int i = 0; i < t.size[0]; ++i) {
                    // The place within the frame; the line below adds the frames before it. In a
                    // volume of 5 x 4 x 3, voxel (3, 1, 2) has 1 * 5 + 3 = 8 here and 2 * 4 * 5 +
                    // 8 = 48 in nibabel's values.
                    const std::size_t at = std::size_t(j) * std::size_t(t.size[0]) + std::size_t(i);
                    const double value = t.values[(std::size_t(k) * std::size_t(t.size[1])) * std::size_t(t.size[0]) + at];
                    const double want = std::isfinite(value) ? value : 0;
                    // Bytes of 8-bit frames are compared as the values themselves; only 16-bit
                    // samples go through slope and intercept.
                    const double got = dicom_utility::frames_8bit ? f.image[at] : f.samples[at] * slope + intercept;
                    // Dividing by the larger of the value and one step keeps the quotient finite
                    // where nibabel's value is 0: with a slope of 0.5, an error of 0.0000002 there
                    // counts as 0.0000004.
                    worst_relative = std::max(worst_relative, std::abs(got - want) / std::max(std::abs(want), slope));
                    worst_in_steps = std::max(worst_in_steps, std::abs(got - want) / slope);
                    // The pose places the frame's corner, so the centre of pixel i lies half a
                    // pixel further, at (i + 0.5) * xs. Without the halves every voxel would be
                    // off by half a pixel against nibabel.
                    const point3 p = mtx_transform_point(placed, {(i + 0.5) * xs, (j + 0.5) * ys, 0});
                    // The import's points are in centimetres with x and y running opposite to
                    // nibabel's right and anterior axes; z agrees. A point (1, 2, 3) becomes (-10,
                    // -20, 30) mm.
                    const double ras[3] = {-10 * p.x, -10 * p.y, 10 * p.z};
                    for (int r = 0; r < 3; ++r) {
                        const double* row = t.affine[r];
                        // nibabel's affine takes a voxel's index to its centre, so the indices go
                        // in without halves. The truth file already has it in millimetres. Each
                        // axis is compared by itself, and the limit below holds for each axis.
                        worst_mm = std::max(worst_mm, std::abs(row[0] * i + row[1] * j + row[2] * k + row[3] - ras[r]));
                    }
                }
        }
        EXPECT_LE(worst_mm, 0.001) << trace << ": mm between a voxel's centre and nibabel's";
        // A step above 0 means that a notice was given and selects the looser limit; without one
        // the values must agree as exactly as 1e-6 allows.
        if (notice.step > 0) {
            // The step is the slope kept, and the 65536 steps span the values.
            EXPECT_NEAR(notice.step, slope, 1e-5 * slope) << trace << ": " << notice.text;
            // 65536 levels have 65535 gaps between them. Values spanning 1000000 thus allow a step
            // of at most about 15.26; a larger one would lose precision for nothing. The range
            // includes the 0 held for NaNs.
            EXPECT_LE(slope, (high - low) / 65535 * (1 + 1e-9)) << trace << ": " << notice.text;
            // Rounding to the nearest level is off by half a step at most; the small addition
            // allows for floating-point arithmetic. A truncating conversion would come near a
            // whole step and fail.
            EXPECT_LE(worst_in_steps, 0.5 + 1e-6) << trace << ": values against nibabel's, in steps of " << slope;
            ++held_to_steps;
        } else {
            EXPECT_LE(worst_relative, 1e-6) << trace << ": values against nibabel's";
        }
        // Checked for every file, with or without a notice: a file of finite values must be given
        // a count of 0.
        EXPECT_EQ(notice.not_numbers, not_numbers) << trace << ": " << notice.text;
        with_not_numbers += not_numbers > 0 ? 1 : 0;
        // The check goes one way. A file not listed for steps may still need them, as when the 0
        // held for a NaN lies far from the other values and stretches the range beyond what 65536
        // whole numbers cover.
        if (c.words == "steps")
            EXPECT_GT(notice.step, 0) << trace << ": no notice of the steps the values are held to";
        if (notice.text.empty()) {
            const std::vector<captured_log::record> said = log.records();
            // Without a notice the read must be silent: a warning in other words, which the notice
            // parser did not recognise, fails here.
            for (std::size_t r = mark; r < said.size(); ++r)
                EXPECT_NE(said[r].level, wxLOG_Warning) << trace << ": " << said[r].text;
        } else {
            EXPECT_EQ(res->alert_string->pending_value(), notice.text) << trace << ": the status line";
        }
    }

    // Opened as a user opens it: nothing loaded, the file and its fault named, no DICOM words.
    void expect_refused(const drawn_case& c, const std::string& trace)
    {
        // Taken before the load, so that a refusal of an earlier file cannot count for this one.
        const std::size_t mark = log.records().size();
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path(wxString::FromUTF8(c.file))))) << trace;
        bool named = false;
        const std::vector<captured_log::record> said = log.records();
        for (std::size_t r = mark; r < said.size(); ++r) {
            const std::string& text = said[r].text;
            // One record must hold all three parts. A file name in one message and the fault in
            // another would leave the user to put them together.
            named = named || (text.find(c.file + ": ") != std::string::npos && text.find(c.words) != std::string::npos
                              && text.find("cannot be read") != std::string::npos);
            // Every record since the mark is held to this, not only the one that names the file.
            EXPECT_EQ(text.find("DICOM"), std::string::npos) << trace << ": " << text;
        }
        EXPECT_TRUE(named) << trace << ": no warning naming the file and \"" << c.words << "\"";
    }

    // These two add up over all seeds, because one test, and so one fixture object, goes through
    // them. They feed the summary line and decide no check.
    int held_to_steps = 0;
    int with_not_numbers = 0;
};

TEST_F(nifti_file_test, files_written_by_nibabel_read_as_nibabel_reads_them_or_refused_by_name)
{
    int reads = 0, refusals = 0;
    // The seed is part of every file name and of the list's name, so the four sets share the
    // test's folder without overwriting one another. They make 160 files in all.
    for (const int seed : {11, 12, 13, 14}) {
        const std::vector<drawn_case> cases = draw(seed, 40);
        ASSERT_EQ(cases.size(), 40u) << "nibabel wrote the files of seed " << seed
                                     << " (python3-nibabel, tools/install-deps)";
        for (const drawn_case& c : cases) {
            // Seed, file and drawn parameters together are enough to make a failing file again by
            // running the script by hand.
            const std::string trace = "seed " + std::to_string(seed) + ", " + c.file + " (" + c.description + ")";
            if (c.read) {
                expect_as_nibabel_reads(c, trace);
                ++reads;
            } else {
                expect_refused(c, trace);
                ++refusals;
            }
        }
    }
    std::printf("%d files read as nibabel reads them (%d of them held to steps, and said; %d with NaNs, counted), "
                "%d refused by name\n",
                reads, held_to_steps, with_not_numbers, refusals);
}

} // namespace
