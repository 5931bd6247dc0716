#pragma once
// Calibration of CT data for bone mineral density from a phantom in the scan: landmarks at
// the two ends of the phantom's row, discs sampled at its rods in every slice between two
// landmark pairs, a straight line fitted between mean HU and the phantom's nominal
// densities. Writes RES_DICOM_BMD_SCALE, RES_DICOM_BMD_OFFSET and RES_DICOM_BMD_PHANTOM
// (HU = scale x BMD + offset); every refusal is logged and writes nothing.
void calibrate_bone_density();
