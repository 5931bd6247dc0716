/*
 * Computes a view's right and front vectors and its centre from arrow keys, and converts them to
 * and from dialog text. A key becomes an arrow_step with at most one non-zero field, which
 * apply_arrow_key then turns into a rotation or a pan. The two parsers share the same splitting
 * and number reading, and work on copies, so a refused text changes nothing.
 */
#include "outline/view_vectors.h"

#include <wx/log.h>
#include <wx/tokenzr.h>

#include <cmath>
#include <numbers>
#include <vector>

// The order of the arguments sets the sign: front z and right x give up = z x x = y, while
// swapping them gives -y.
point3 cross_product(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

namespace {

point3 combine(double a, const point3& p, double b, const point3& q)
{
    return point3_add(point3_scale(a, p), point3_scale(b, q));
}

struct arrow_step {
    double pitch = 0, yaw = 0, roll = 0, pan_x = 0, pan_y = 0;
};

arrow_step step_of(arrow_key key, arrow_modifier modifier, double a, double m)
{
    // Right and up count as positive. With Shift both keys of a sign do the same, as a roll has
    // only one axis.
    const double sign = key == arrow_key::left || key == arrow_key::down ? -1.0 : 1.0;
    const bool across = key == arrow_key::left || key == arrow_key::right;
    arrow_step step;
    switch (modifier) {
    case arrow_modifier::ctrl:
        (across ? step.pan_x : step.pan_y) = sign * m;
        break;
    case arrow_modifier::shift:
        step.roll = sign * a;
        break;
    case arrow_modifier::none:
        (across ? step.yaw : step.pitch) = sign * a;
        break;
    }
    return step;
}

std::vector<wxString> dialog_tokens(const wxString& text)
{
    std::vector<wxString> tokens;
    // In this mode runs of separators count as one and empty tokens are dropped, so "1,,3" has two
    // tokens and is refused as a centre.
    wxStringTokenizer split(text, " \t\r\n,;", wxTOKEN_STRTOK);
    while (split.HasMoreTokens())
        tokens.push_back(split.GetNextToken());
    return tokens;
}

void read_number(const wxString& token, double& value)
{
    double number = 0;
    // The number goes through a local, so a failed conversion, an infinity or a NaN leaves the old
    // value. ToCDouble expects a decimal point whatever the user's locale.
    if (token.ToCDouble(&number) && std::isfinite(number))
        value = number;
}

} // namespace

arrow_result apply_arrow_key(arrow_key key, arrow_modifier modifier, double degrees, double step_cm,
                             const view_vectors& view, const point3& cog)
{
    arrow_result out{view, cog, false};
    const arrow_step step = step_of(key, modifier, degrees * std::numbers::pi / 180.0, step_cm);
    if (step.pitch == 0 && step.yaw == 0 && step.roll == 0 && step.pan_x == 0 && step.pan_y == 0)
        return out;
    point3 r = view.right;
    point3 f = view.front;
    // Up is derived from the vectors before the turn, and serves as the fixed axis of a yaw.
    point3 u = cross_product(f, r);
    if (step.pitch != 0)
        f = point3_unit(combine(std::cos(step.pitch), f, -std::sin(step.pitch), u));
    if (step.yaw != 0) {
        f = point3_unit(combine(std::cos(step.yaw), f, -std::sin(step.yaw), r));
        // The right vector turns with the front, or the view would shear.
        r = point3_unit(cross_product(u, f));
    }
    if (step.roll != 0) {
        // Up turns first and right is rebuilt from it, which keeps the two perpendicular. From the
        // default view a roll of +90 degrees takes up to -x and right to +y.
        u = point3_unit(combine(std::cos(step.roll), u, std::sin(step.roll), cross_product(f, u)));
        r = cross_product(u, f);
    }
    // The centre moves against the key: in the default view a pan of 2 to the right takes x from 0
    // to -2. For turns both pans are zero and the centre stays.
    out.cog = point3_sub(point3_sub(cog, point3_scale(step.pan_y, u)), point3_scale(step.pan_x, r));
    out.view = {r, f};
    out.changed = true;
    return out;
}

std::optional<point3> parse_centre_text(const wxString& text, const point3& current)
{
    const std::vector<wxString> tokens = dialog_tokens(text);
    if (tokens.size() != 3)
        return std::nullopt;
    point3 cog = current;
    // With current (7, 8, 9) the text "1 abc 3" gives (1, 8, 3).
    read_number(tokens[0], cog.x);
    read_number(tokens[1], cog.y);
    read_number(tokens[2], cog.z);
    return cog;
}

wxString centre_text(const point3& cog)
{
    return wxString::Format("%.3lf %.3lf %.3lf", cog.x, cog.y, cog.z);
}

std::optional<view_vectors> parse_view_vectors_text(const wxString& text, const view_vectors& current)
{
    const std::vector<wxString> tokens = dialog_tokens(text);
    if (tokens.size() != 6)
        return std::nullopt;
    view_vectors view = current;
    double* components[6] = {&view.right.x, &view.right.y, &view.right.z,
                             &view.front.x, &view.front.y, &view.front.z};
    for (int i = 0; i < 6; ++i)
        read_number(tokens[i], *components[i]);
    // With unit vectors the squared length is the squared sine of their angle, so the limit of
    // 1e-12 refuses angles below about 1e-6 radians whatever the lengths typed.
    const point3 normal = cross_product(point3_unit(view.right), point3_unit(view.front));
    if (point3_dot(normal, normal) < 1e-12) {
        wxLogWarning("The right and front vectors must be non-zero and not parallel; the view is kept");
        return std::nullopt;
    }
    // The vectors are returned as typed, neither scaled to unit length nor made perpendicular.
    return view;
}

wxString view_vectors_text(const view_vectors& v)
{
    return wxString::Format("%.3lf %.3lf %.3lf %.3lf %.3lf %.3lf", v.right.x, v.right.y, v.right.z, v.front.x,
                            v.front.y, v.front.z);
}
