/*
 * Connects kinds of special lines to the functions that handle them. A slot, picked by line id,
 * takes a pair: first the function that parses the line's value text, then the one that writes
 * such lines to a stream. The assignments do not depend on one another, so their order is free,
 * and a second call would only store the same pairs again.
 */
#include "files/line_codecs.h"

#include "files/binary_image_file.h"
#include "files/data_file_lines.h"
#include "files/enumerated_setting_lines.h"
#include "files/landmark_lines.h"
#include "files/line_codec_slots.h"
#include "files/object_lines.h"

void install_line_codecs()
{
    // The one pair without a writer: the null second member means that no function is given for
    // writing this line. A new entry needs its reader first and its writer second.
    line_codec_slot(line_codec_id::end_header) = {parse_end_header, nullptr};
    line_codec_slot(line_codec_id::dicom_frame_list) = {parse_dicom_frame_list, write_out_dicom_frame_list};
    line_codec_slot(line_codec_id::comment) = {parse_comment, write_out_comment};
    line_codec_slot(line_codec_id::curve) = {parse_curve_dat, write_out_curve_dat};
    line_codec_slot(line_codec_id::contour) = {parse_contour_dat, write_out_contour_dat};
    line_codec_slot(line_codec_id::object) = {parse_object_dat, write_out_object_dat};
    line_codec_slot(line_codec_id::fiducial) = {parse_fiducial_dat, write_out_fiducial_dat};
    line_codec_slot(line_codec_id::landmark) = {parse_landmark_dat, write_out_landmark_dat};
    line_codec_slot(line_codec_id::sweeps) = {parse_sweep_dat, write_out_sweep_dat};
    line_codec_slot(line_codec_id::image) = {parse_image_dat, write_out_image_dat};
    line_codec_slot(line_codec_id::bin_im_filename) = {parse_bin_im_filename, write_out_bin_im_filename};
    line_codec_slot(line_codec_id::rf_display) = {parse_rf_display, write_out_rf_display};
    line_codec_slot(line_codec_id::polaris_pointer) = {parse_polaris_pointer, write_out_polaris_pointer};
    line_codec_slot(line_codec_id::polaris_port) = {parse_polaris_port, write_out_polaris_port};
    line_codec_slot(line_codec_id::pos_detect) = {parse_pos_detect, write_out_pos_detect};
    line_codec_slot(line_codec_id::video_standard) = {parse_video_standard, write_out_video_standard};
    line_codec_slot(line_codec_id::vid_card) = {parse_vid_card, write_out_vid_card};
}
