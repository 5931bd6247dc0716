#!/usr/bin/python3
"""Draws DICOM files with pydicom and DCMTK's tools, for the import's value tests, and writes
what the field's reader (pydicom) makes of their values.

Usage: dicom_value_writer.py FOLDER SEED [SEED ...]

For each seed, FOLDER/case_SEED/ receives one multi-frame file or a series of single-frame
files, and FOLDER/case_SEED.truth the values pydicom reads from the files as written:

    what <words describing the draw>
    file_refused 0|1          1: a value transform the import does not read (Modality LUT)
    frame <k> load|refuse <file> <frame in file from 1> <value> ...
                              one line per frame, in the order a load reads them

Classic files get pydicom's own modality values (apply_modality_lut); enhanced ones the
stored values through their Pixel Value Transformation, per-frame item before shared item.
A frame is to be refused where its values cannot all be held on the first frame's scale
in the samples the import keeps (whole numbers of 8 or 16 bits, signed ones moved up by
127 or 32768).
"""
import os
import subprocess
import sys

import numpy as np
from pydicom import dcmread
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import apply_modality_lut
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

CLASSES = {
    "CT": "1.2.840.10008.5.1.4.1.1.2",
    "MR": "1.2.840.10008.5.1.4.1.1.4",
    "PT": "1.2.840.10008.5.1.4.1.1.128",
    "US": "1.2.840.10008.5.1.4.1.1.3.1",
    "OT": "1.2.840.10008.5.1.4.1.1.7",
    "enhanced CT": "1.2.840.10008.5.1.4.1.1.2.1",
    "enhanced MR": "1.2.840.10008.5.1.4.1.1.4.1",
}
# Rescales of the kinds scanners write: whole slopes and intercepts, and fractions.
SLOPES = [1.0, 1.0, 2.0, 0.5, 0.25, 3.0, 0.1, 1.5]
INTERCEPTS = [0.0, -1024.0, -1000.0, -7.0, 24.0, -0.5, 100.0, -3.25]


def draw_rescale(rng):
    return float(rng.choice(SLOPES)), float(rng.choice(INTERCEPTS))


def draw_samples(rng, bits, signed, shape):
    if bits == 8:
        low, high = (-128, 127) if signed else (0, 255)
        kind = np.int8 if signed else np.uint8
    else:
        low, high = (-32768, 32767) if signed else (0, 65535)
        kind = np.int16 if signed else np.uint16
    # Mostly a narrow range, as images hold, at times the whole range with its extremes.
    if rng.random() < 0.7:
        centre = int(rng.integers(low, high + 1))
        spread = int(rng.integers(1, 200))
        values = np.clip(rng.integers(centre - spread, centre + spread + 1, size=shape), low, high)
    else:
        values = rng.integers(low, high + 1, size=shape)
        values.flat[0] = low
        values.flat[-1] = high
    return values.astype(kind)


def ds_text(rng, value):
    """A decimal string as writers give it: plain, with an exponent, or padded with spaces."""
    form = int(rng.integers(0, 3))
    if form == 1:
        return "%.6E" % value
    if form == 2:
        return (" %g " % value)[:16]
    return value


def base_dataset(sop, modality, rows, columns, bits, signed, series_uid):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    d = Dataset()
    d.file_meta = meta
    d.is_little_endian = True
    d.is_implicit_VR = False
    d.SOPClassUID = sop
    d.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    d.Modality = modality
    d.SeriesInstanceUID = series_uid
    d.Rows, d.Columns = rows, columns
    d.SamplesPerPixel = 1
    d.PhotometricInterpretation = "MONOCHROME2"
    d.BitsAllocated = bits
    d.BitsStored = bits
    d.HighBit = bits - 1
    d.PixelRepresentation = 1 if signed else 0
    d.PixelSpacing = [0.5, 0.5]
    return d


def pixel_value_transformation(slope, intercept):
    t = Dataset()
    t.RescaleSlope = slope
    t.RescaleIntercept = intercept
    t.RescaleType = "HU"
    return Sequence([t])


def modality_lut(rng, bits, signed):
    """A LUT over the stored values from -8 or 0 up, of 16-bit entries."""
    first = -8 if signed else 0
    entries = 32
    item = Dataset()
    item.LUTDescriptor = [entries, first, 16]
    item.ModalityLUTType = "HU"
    item.LUTData = rng.integers(0, 4096, size=entries).astype("<u2").tobytes()
    return Sequence([item])


def write_enhanced(rng, folder, kind, rows, columns, bits, signed, frames, rescale_mode, words):
    modality = kind.split()[1]
    d = base_dataset(CLASSES[kind], modality, rows, columns, bits, signed, generate_uid())
    d.NumberOfFrames = frames
    shared = Dataset()
    measures = Dataset()
    measures.PixelSpacing = [0.5, 0.5]
    measures.SliceThickness = 1.0
    shared.PixelMeasuresSequence = Sequence([measures])
    orientation = Dataset()
    orientation.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    shared.PlaneOrientationSequence = Sequence([orientation])
    rescales = [(1.0, 0.0)] * frames
    if rescale_mode == "shared":
        s, b = draw_rescale(rng)
        shared.PixelValueTransformationSequence = pixel_value_transformation(s, b)
        rescales = [(s, b)] * frames
    elif rescale_mode in ("per frame", "differing"):
        same = draw_rescale(rng)
        rescales = [same if rescale_mode == "per frame" else draw_rescale(rng) for _ in range(frames)]
    per_frame = []
    for k in range(frames):
        item = Dataset()
        place = Dataset()
        place.ImagePositionPatient = [0.0, 0.0, float(k)]
        item.PlanePositionSequence = Sequence([place])
        if rescale_mode in ("per frame", "differing"):
            item.PixelValueTransformationSequence = pixel_value_transformation(*rescales[k])
        per_frame.append(item)
    d.SharedFunctionalGroupsSequence = Sequence([shared])
    d.PerFrameFunctionalGroupsSequence = Sequence(per_frame)
    samples = draw_samples(rng, bits, signed, (frames, rows, columns))
    d.PixelData = samples.tobytes()
    path = os.path.join(folder, "enhanced.dcm")
    d.save_as(path, write_like_original=False)
    words.append("%d frames, rescale %s" % (frames, rescale_mode))
    return [path]


def write_classic(rng, folder, kind, rows, columns, bits, signed, frames, files, rescale_mode, lut, words):
    series_uid = generate_uid()
    paths = []
    same = draw_rescale(rng)
    for f in range(files):
        d = base_dataset(CLASSES[kind], kind, rows, columns, bits, signed, series_uid)
        if frames > 1:
            d.NumberOfFrames = frames
        d.ImagePositionPatient = [0.0, 0.0, float(f)]
        d.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        d.SliceThickness = 1.0
        if rescale_mode != "absent":
            s, b = same if rescale_mode in ("shared", "per frame") else draw_rescale(rng)
            d.RescaleSlope = ds_text(rng, s)
            d.RescaleIntercept = ds_text(rng, b)
        if lut:
            d.ModalityLUTSequence = modality_lut(rng, bits, signed)
        samples = draw_samples(rng, bits, signed, (frames, rows, columns))
        d.PixelData = samples.tobytes()
        path = os.path.join(folder, "im%02d.dcm" % f)
        d.save_as(path, write_like_original=False)
        paths.append(path)
    words.append("%d files of %d frames, rescale %s%s" % (files, frames, rescale_mode, ", modality LUT" if lut else ""))
    return paths


def rewrite_with_dcmtk(rng, paths, rescaled, words):
    """DCMTK rewrites the files in another transfer syntax, or takes the rescale out."""
    how = str(rng.choice(["none", "implicit", "big endian", "explicit", "erase rescale", "rle"]))
    if how == "erase rescale" and not rescaled:
        how = "none"
    words.append("dcmtk: " + how)
    for path in paths:
        if how == "implicit":
            subprocess.run(["dcmconv", "+ti", path, path], check=True)
        elif how == "big endian":
            subprocess.run(["dcmconv", "+tb", path, path], check=True)
        elif how == "explicit":
            subprocess.run(["dcmconv", "+te", path, path], check=True)
        elif how == "rle":
            subprocess.run(["dcmcrle", path, path], check=True)
        elif how == "erase rescale":
            subprocess.run(["dcmodify", "-nb", "-ea", "(0028,1052)", "-ea", "(0028,1053)", path], check=True)
    return how


def frame_values(path):
    ds = dcmread(path)
    stored = ds.pixel_array.astype(np.float64)
    frames = int(ds.get("NumberOfFrames", 1) or 1)
    stored = stored.reshape(frames, ds.Rows, ds.Columns)
    if "PerFrameFunctionalGroupsSequence" not in ds:
        return [apply_modality_lut(ds.pixel_array, ds).reshape(frames, ds.Rows, ds.Columns)[k].astype(np.float64)
                for k in range(frames)]
    shared = ds.SharedFunctionalGroupsSequence[0]
    values = []
    for k in range(frames):
        item = ds.PerFrameFunctionalGroupsSequence[k]
        source = item if "PixelValueTransformationSequence" in item else shared
        slope, intercept = 1.0, 0.0
        if "PixelValueTransformationSequence" in source:
            t = source.PixelValueTransformationSequence[0]
            slope, intercept = float(t.RescaleSlope), float(t.RescaleIntercept)
        values.append(stored[k] * slope + intercept)
    return values


def rescale_of(path, k):
    """The slope and intercept pydicom reads for frame k (1 and 0 where none)."""
    ds = dcmread(path, stop_before_pixels=True)
    if "PerFrameFunctionalGroupsSequence" in ds:
        item = ds.PerFrameFunctionalGroupsSequence[k]
        source = item if "PixelValueTransformationSequence" in item else ds.SharedFunctionalGroupsSequence[0]
        if "PixelValueTransformationSequence" in source:
            t = source.PixelValueTransformationSequence[0]
            return float(t.RescaleSlope), float(t.RescaleIntercept)
        return 1.0, 0.0
    return float(ds.get("RescaleSlope", 1.0)), float(ds.get("RescaleIntercept", 0.0))


def held_exactly(values, scale, bits, signed):
    slope, intercept = scale
    offset = (127 if bits == 8 else 32768) if signed else 0
    samples = (values - intercept) / slope + offset
    whole = np.round(samples)
    return bool(np.all(np.abs(samples - whole) <= 1e-6) and whole.min() >= 0 and whole.max() <= (1 << bits) - 1)


def write_case(folder, seed):
    rng = np.random.default_rng(seed)
    case = os.path.join(folder, "case_%d" % seed)
    os.makedirs(case, exist_ok=True)
    kind = str(rng.choice(list(CLASSES)))
    enhanced = kind.startswith("enhanced")
    bits = int(rng.choice([8, 16]))
    signed = bool(rng.integers(0, 2))
    rows, columns = int(rng.integers(2, 9)), int(rng.integers(2, 9))
    rescale_mode = str(rng.choice(["absent", "shared", "per frame", "differing"]))
    words = [kind, "%d-bit %s" % (bits, "signed" if signed else "unsigned"), "%d x %d" % (columns, rows)]
    if enhanced:
        frames = int(rng.integers(1, 5))
        paths = write_enhanced(rng, case, kind, rows, columns, bits, signed, frames, rescale_mode, words)
        lut = False
    else:
        frames = int(rng.integers(1, 4))
        files = 1 if frames > 1 else int(rng.integers(1, 4))
        lut = rescale_mode == "absent" and rng.random() < 0.3
        paths = write_classic(rng, case, kind, rows, columns, bits, signed, frames, files, rescale_mode, lut, words)
        rewrite_with_dcmtk(rng, paths, rescale_mode != "absent", words)
    frames_of = [(path, k, v) for path in sorted(paths) for k, v in enumerate(frame_values(path))]
    first = rescale_of(sorted(paths)[0], 0)
    with open(case + ".truth", "w") as out:
        out.write("what %s\n" % ", ".join(words))
        out.write("file_refused %d\n" % (1 if lut else 0))
        for index, (path, k, v) in enumerate(frames_of):
            fate = "load" if held_exactly(v, first, bits, signed) else "refuse"
            out.write("frame %d %s %s %d %s\n" % (index, fate, os.path.basename(path), k + 1,
                                                  " ".join(repr(float(x)) for x in v.flat)))


def main():
    folder = sys.argv[1]
    for seed in sys.argv[2:]:
        write_case(folder, int(seed))


if __name__ == "__main__":
    main()
