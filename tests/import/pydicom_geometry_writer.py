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
      "position" (Plane Position), "volume_orientation" and "volume_position" (Plane
      Orientation and Position (Volume), of an Enhanced US Volume).
The samples are 16-bit, k * 7 mod 4096 for sample k of the file.
"""
import json
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid


def region(fields):
    r = Dataset()
    r.RegionSpatialFormat = 1
    r.RegionDataType = 1
    r.RegionFlags = 0
    r.RegionLocationMinX0, r.RegionLocationMinY0, r.RegionLocationMaxX1, r.RegionLocationMaxY1 = fields["bounds"]
    r.PhysicalUnitsXDirection, r.PhysicalUnitsYDirection = fields["units"]
    r.ReferencePixelX0 = 0
    r.ReferencePixelY0 = 0
    r.PhysicalDeltaX, r.PhysicalDeltaY = fields["delta"]
    return r


def group_item(fields):
    item = Dataset()
    if "spacing" in fields or "thickness" in fields:
        measures = Dataset()
        if "spacing" in fields:
            measures.PixelSpacing = fields["spacing"]
        if "thickness" in fields:
            measures.SliceThickness = fields["thickness"]
        item.PixelMeasuresSequence = Sequence([measures])
    for key, sequence, element in (("orientation", "PlaneOrientationSequence", "ImageOrientationPatient"),
                                   ("position", "PlanePositionSequence", "ImagePositionPatient"),
                                   ("volume_orientation", "PlaneOrientationVolumeSequence", "ImageOrientationVolume"),
                                   ("volume_position", "PlanePositionVolumeSequence", "ImagePositionVolume")):
        if key in fields:
            plane = Dataset()
            setattr(plane, element, fields[key])
            setattr(item, sequence, Sequence([plane]))
    content = Dataset()
    content.StackID = "1"
    item.FrameContentSequence = Sequence([content])
    return item


def write(out, fields):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = fields["sop"]
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    d = Dataset()
    d.file_meta = meta
    d.is_little_endian = True
    d.is_implicit_VR = False
    d.SOPClassUID = fields["sop"]
    d.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    d.Modality = fields["modality"]
    d.SeriesInstanceUID = generate_uid()
    frames = fields.get("frames", 1)
    if frames > 1:
        d.NumberOfFrames = frames
    if "pixel_spacing" in fields:
        d.PixelSpacing = fields["pixel_spacing"]
    if "imager_pixel_spacing" in fields:
        d.ImagerPixelSpacing = fields["imager_pixel_spacing"]
    if "position" in fields:
        d.ImagePositionPatient = fields["position"]
    if "orientation" in fields:
        d.ImageOrientationPatient = fields["orientation"]
    if "regions" in fields:
        d.SequenceOfUltrasoundRegions = Sequence([region(r) for r in fields["regions"]])
    if "shared" in fields:
        d.SharedFunctionalGroupsSequence = Sequence([group_item(fields["shared"])])
    if "per_frame" in fields:
        d.PerFrameFunctionalGroupsSequence = Sequence([group_item(f) for f in fields["per_frame"]])
    d.Rows = fields["rows"]
    d.Columns = fields["columns"]
    d.SamplesPerPixel = 1
    d.PhotometricInterpretation = "MONOCHROME2"
    d.BitsAllocated = 16
    d.BitsStored = 16
    d.HighBit = 15
    d.PixelRepresentation = 0
    count = frames * fields["rows"] * fields["columns"]
    d.PixelData = ((np.arange(count, dtype=np.uint32) * 7) % 4096).astype("<u2").tobytes()
    d.save_as(out, write_like_original=False)


for k in range(1, len(sys.argv) - 1, 2):
    write(sys.argv[k], json.loads(sys.argv[k + 1]))
