#pragma once
// The one kind of transform: a 4 x 4 matrix of doubles, row after row, in the row-vector
// convention. A point (x, y, z) is transformed as the row (x, y, z, 1) times the matrix, so
// rows 0..2 are the images of the unit vectors and row 3 holds the translation. The last
// column is (0, 0, 0, 1) for every transform except the zero transform; nothing reads it and
// no perspective division is made.
//
// A pose is x, y, z, azimuth, elevation, roll, angles in degrees: a point is rolled about x,
// then turned in elevation about y, then in azimuth about z, then translated.
#include "resources/point3.h"
#include "resources/pose_t.h"

struct mtx {
    double m[4][4] = {};
};

mtx mtx_identity();
mtx mtx_zero();
mtx mtx_translation(double x, double y, double z);
mtx mtx_inverse_translation(double x, double y, double z);

mtx mtx_from_pose(double x, double y, double z, double azimuth, double elevation, double roll);
mtx mtx_from_pose_f(const pose_t& pose);
// The inverse of the transform of the pose, built directly from it.
mtx mtx_inverse_from_pose(double x, double y, double z, double azimuth, double elevation, double roll);
mtx mtx_inverse_from_pose_f(const pose_t& pose);

// The inverse of a rigid transform: the rotation block transposed and the translation turned back.
mtx mtx_rigid_inverse(const mtx& M);

// The pose of a transform. At the poles (elevation +-90) only azimuth and roll together are
// defined: the azimuth is 0 and the whole turn goes in the roll.
void mtx_to_pose(const mtx& M, double& x, double& y, double& z, double& azimuth, double& elevation, double& roll);

// B A: a point transformed by the result is transformed by B first, then by A.
mtx mtx_multiply(const mtx& A, const mtx& B);

// p transformed by M; points with z exactly 0 (image points) skip the z terms.
point3 mtx_transform_point(const mtx& M, const point3& p);

// The line O + s d meets the plane through row 3 of M spanned by rows 0 and 1 at
// row3 + u row0 + v row1: returns (u, v, s). A line parallel to the plane gives non-finite values.
point3 mtx_intersect_plane(const point3& O, const point3& d, const mtx& M);
