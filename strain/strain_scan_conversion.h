// Scan conversion of a strain picture (palette indices on the RF vector grid, one row per
// display row) into a frame's 8-bit display image, blending neighbouring vectors so that the
// result stays on one segment of the strain colour scale.
#pragma once

#include <cstdint>

struct strain_scan_geometry {
    double radius = 0;            // cm; 0 for a linear probe
    double vector_scale = 0.03;   // cm between vectors
    double rf_scale = 0.01;       // cm per display pixel
    int vector_offset = 0;        // RES_RF_VECTOR_OFFSET
    int x_pos = 0, y_pos = 0;     // RES_VID_XPOS, RES_VID_YPOS
    int image_width = 768, image_height = 576;
};

// The geometry of the current probe and display.
strain_scan_geometry current_strain_scan_geometry();

// Display rows the frame's RF covers: a curved probe's sector ends above the image's last row.
int strain_picture_rows(const strain_scan_geometry& g, int vectors);

// `picture` holds vectors x rows indices, row after row; `image` image_width x image_height.
void scan_convert_strain(const std::uint16_t* picture, int vectors, int rows, std::uint8_t* image,
                         const strain_scan_geometry& g);

// Scan-converts the picture into recorded frame `index`'s display image (made when it has none
// of the image's size) and stamps it with the current RES_RF_REDRAW count, so that the RF
// conversion and the reslices take it as it stands.
void write_frame_strain_image(long index, const std::uint16_t* picture, int vectors, int rows,
                              const strain_scan_geometry& g);
