#!/usr/bin/python3
"""Writes DICOM files of the given geometry with pydicom, for the import's tests.

Usage: pydicom_geometry_writer.py OUT.dcm JSON [OUT.dcm JSON ...]

JSON holds "sop", "modality", "rows", "columns", optionally "frames", and the geometry:
  "regions": [{"bounds": [x0, y0, x1, y1], "units": [ux, uy], "delta": [dx, dy]}, ...]
      a Sequence of Ultrasound Regions (units 3 = cm);
  "pixel_spacing", "imager_pixel_spacing": [row spacing, column spacing];
  "position", "orientation": Image Position and Orientation (Patient) at the top level;
  "shared", "per_frame": functional group items (per_frame one per frame), each optionally
      with "spacing" and "thickness" (Pixel Measures), "orientation" (Plane Orientation) and
      "position" (Plane Position).
The samples are 16-bit, k * 7 mod 4096 for sample k of the file.
"""
import json
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid


def region(spec):
    r = Dataset()
    r.RegionSpatialFormat = 1
    r.RegionDataType = 1
    r.RegionFlags = 0
    r.RegionLocationMinX0, r.RegionLocationMinY0, r.RegionLocationMaxX1, r.RegionLocationMaxY1 = spec["bounds"]
    r.PhysicalUnitsXDirection, r.PhysicalUnitsYDirection = spec["units"]
    r.ReferencePixelX0 = 0
    r.ReferencePixelY0 = 0
    r.PhysicalDeltaX, r.PhysicalDeltaY = spec["delta"]
    return r


def group_item(spec):
    item = Dataset()
    if "spacing" in spec or "thickness" in spec:
        measures = Dataset()
        if "spacing" in spec:
            measures.PixelSpacing = spec["spacing"]
        if "thickness" in spec:
            measures.SliceThickness = spec["thickness"]
        item.PixelMeasuresSequence = Sequence([measures])
    if "orientation" in spec:
        plane = Dataset()
        plane.ImageOrientationPatient = spec["orientation"]
        item.PlaneOrientationSequence = Sequence([plane])
    if "position" in spec:
        place = Dataset()
        place.ImagePositionPatient = spec["position"]
        item.PlanePositionSequence = Sequence([place])
    content = Dataset()
    content.StackID = "1"
    item.FrameContentSequence = Sequence([content])
    return item


def write(out, spec):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = spec["sop"]
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    d = Dataset()
    d.file_meta = meta
    d.is_little_endian = True
    d.is_implicit_VR = False
    d.SOPClassUID = spec["sop"]
    d.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    d.Modality = spec["modality"]
    d.SeriesInstanceUID = generate_uid()
    frames = spec.get("frames", 1)
    if frames > 1:
        d.NumberOfFrames = frames
    if "pixel_spacing" in spec:
        d.PixelSpacing = spec["pixel_spacing"]
    if "imager_pixel_spacing" in spec:
        d.ImagerPixelSpacing = spec["imager_pixel_spacing"]
    if "position" in spec:
        d.ImagePositionPatient = spec["position"]
    if "orientation" in spec:
        d.ImageOrientationPatient = spec["orientation"]
    if "regions" in spec:
        d.SequenceOfUltrasoundRegions = Sequence([region(r) for r in spec["regions"]])
    if "shared" in spec:
        d.SharedFunctionalGroupsSequence = Sequence([group_item(spec["shared"])])
    if "per_frame" in spec:
        d.PerFrameFunctionalGroupsSequence = Sequence([group_item(f) for f in spec["per_frame"]])
    d.Rows = spec["rows"]
    d.Columns = spec["columns"]
    d.SamplesPerPixel = 1
    d.PhotometricInterpretation = "MONOCHROME2"
    d.BitsAllocated = 16
    d.BitsStored = 16
    d.HighBit = 15
    d.PixelRepresentation = 0
    count = frames * spec["rows"] * spec["columns"]
    d.PixelData = ((np.arange(count, dtype=np.uint32) * 7) % 4096).astype("<u2").tobytes()
    d.save_as(out, write_like_original=False)


for k in range(1, len(sys.argv) - 1, 2):
    write(sys.argv[k], json.loads(sys.argv[k + 1]))
