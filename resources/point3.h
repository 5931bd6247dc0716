#pragma once
// A point or vector in three dimensions.

struct point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

point3 point3_add(const point3& a, const point3& b);
point3 point3_sub(const point3& a, const point3& b);
point3 point3_scale(double k, const point3& p);
double point3_dot(const point3& a, const point3& b);
// p divided by its length; p itself when the length is exactly 0.
point3 point3_unit(const point3& p);
