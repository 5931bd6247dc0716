#pragma once
// Volumes of random geometry for the import's placement checks: a first voxel's centre and
// three axis steps in left-posterior-superior millimetres (a random rotation, sometimes a
// reflection or an axis-aligned turn, anisotropic spacing), random 16-bit values, and
// optionally a fault that no frame pose can hold.
#include "resources/point3.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class drawn_fault { none, sheared, not_a_number, zero, parallel };

// The word a refusal of the fault must hold.
const char* refusal_words(drawn_fault fault);
const char* fault_name(drawn_fault fault);

struct drawn_volume {
    int index_dimensions = 3;  // 2: a single image without a third axis
    int size[3] = {1, 1, 1};
    point3 origin;             // centre of voxel (0, 0, 0)
    point3 axes[3];            // one step along each index axis
    drawn_fault fault = drawn_fault::none;
    std::vector<std::int16_t> values;  // x fastest, then y, then z

    int count() const { return size[0] * size[1] * size[2]; }
    point3 voxel(int i, int j, int k) const;
    // The axes' lengths and unit directions (the fault's own values where it has made them so).
    double spacing(int a) const;
    point3 direction(int a) const;
};

// A rotation drawn uniformly (the unit quaternion of four normal numbers), as the images of the
// three world axes.
void draw_rotation(std::mt19937& random, point3 columns[3]);

enum class drawn_turn {
    any,      // a random rotation or axis-aligned turn, perhaps reflected
    aligned,  // unturned and unreflected, as a file without directions holds it
    planar,   // about the z axis only, perhaps reflected, in the plane z = 0: a 2-D image in 2-D space
};
drawn_volume draw_volume(std::mt19937& random, int index_dimensions, drawn_fault fault,
                         drawn_turn turn = drawn_turn::any);

// Numbers as the field's writers print them: 17 significant digits, "nan" for not a number.
std::string number_text(double v);
// "(x,y,z)" of the first `count` values of `v`, then `extra` more coordinates.
std::string vector_text(const point3& v, int count = 3, const std::vector<double>& extra = {});

// The values as little-endian 16-bit samples, signed or (with `offset`) unsigned.
void write_drawn_values(const std::string& path, const drawn_volume& volume, int offset = 0);
