// Markers of the outline view whose size does not depend on the zoom: landmarks, the live
// pointer, the tracker's volume and axes, labels.
#include "outline/outline_canvas.h"

#include "app/main_frame.h"
#include "outline/thickness_line.h"
#include "outline/tracker_volume.h"
#include "positions/pos_stat.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "thickness/thickness.h"
#include "views/bitmap_font.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One quadric for every sphere of the view, made on first use.
GLUquadric* shared_quadric()
{
    // The initialiser runs once, on the first call, and its result is kept even when it is null. A
    // failed creation is therefore not tried again, and draw_sphere has to test the pointer on
    // each call.
    static GLUquadric* quadric = [] {
        GLUquadric* made = gluNewQuadric();
        if (made)
            gluQuadricDrawStyle(made, GLU_FILL);
        return made;
    }();
    return quadric;
}

void vertex(const point3& p)
{
    glVertex3d(p.x, p.y, p.z);
}

void line(const point3& a, const point3& b)
{
    glBegin(GL_LINES);
    vertex(a);
    vertex(b);
    glEnd();
}

// Surface landmarks take their surface's colour, lightened when dark and darkened when light.
void landmark_colour(const landmark& mark)
{
    // The type decides before the surface index is looked at, so a spine landmark keeps this pale
    // yellow whatever its surface field holds.
    if (mark.type == landmark_spine) {
        glColor4f(1, 1, 0.8f, 0);
        return;
    }
    const contour_object* objects = res->object->read();
    // Cyan is the fallback for other landmark types, for a missing object table and for a surface
    // index outside the table. The test has to come before objects is indexed.
    if (mark.type != landmark_surface || !objects || mark.surface < 0 || mark.surface >= object_record_count) {
        glColor4f(0, 1, 1, 0);
        return;
    }
    const object_colour c = objects[mark.surface].colour.value_or(object_colour{255, 255, 255, 255});
    const float rgb[3] = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    // The three channels are summed against 2.5 out of 3. Pure red sums to 1 and counts as dark,
    // giving (1, 0.67, 0.67). White, also used when the object has no colour, sums to 3 and
    // becomes a 0.67 grey.
    const bool dark = rgb[0] + rgb[1] + rgb[2] < 2.5f;
    glColor4f(dark ? (rgb[0] + 2) / 3 : rgb[0] / 1.5f, dark ? (rgb[1] + 2) / 3 : rgb[1] / 1.5f,
              dark ? (rgb[2] + 2) / 3 : rgb[2] / 1.5f, 0);
}

// Chooses the text beside a landmark. Outside the spine task, and for landmarks of other types, it
// is the full name; within the task a spine landmark can be silenced by the display setting or cut
// down to one word.
wxString landmark_label(const landmark& mark)
{
    if (!res->spine_task->read() || mark.type != landmark_spine)
        return mark.name;
    if (!res->spine_disp_landmark_names->read())
        return {};
    if (mark.vertebra == -1)
        return mark.name;
    // Keeps the second word of the name: "a b c" yields "b". A name without a space yields an
    // empty label, because AfterFirst returns nothing when the separator is absent.
    return mark.name.AfterFirst(' ').BeforeFirst(' ');
}

} // namespace

// Returns the world length that markers are scaled by, so that they keep their size on the screen.
// The point is in world coordinates; cog is subtracted here, so callers must not do it themselves.
double outline_canvas::marker_size(const point3& p) const
{
    const double size = marker_unit(res->glut_font->read(), res->xscale->read(), zoom_factor);
    // In a parallel view depth does not change the apparent size, so the unit needs no correction.
    // The second test also keeps the division below from dividing by zero.
    if (view_angle <= 0 || camera_distance == 0)
        return size;
    const point3 d = point3_sub(p, cog);
    // The camera matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row and
    // give the depth in eye space. A point at twice the camera distance gets twice the size, which
    // the perspective then halves again.
    const double z = camera[2] * d.x + camera[6] * d.y + camera[10] * d.z + camera[14];
    return size * std::fabs(z / camera_distance);
}

// Draws about the origin of the current modelview, so callers translate to the centre first.
// Without a quadric nothing is drawn and no error is raised.
void outline_canvas::draw_sphere(double radius) const
{
    if (GLUquadric* quadric = shared_quadric())
        gluSphere(quadric, radius, 8, 8);
}

// The screen's right and up directions in the coordinates of the current modelview.
point3 outline_canvas::screen_right() const
{
    // The matrix is stored by columns, so elements 0, 4 and 8 are its first row: the direction in
    // model coordinates that maps onto the screen's x axis. Translations leave it unchanged, so it
    // may be called before or after the glTranslated calls of the drawing methods.
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return point3_unit({m[0], m[4], m[8]});
}

// Works like screen_right but takes the second row, which maps onto the screen's y axis. Here too
// the context must be current, since the matrix is read back from OpenGL.
point3 outline_canvas::screen_up() const
{
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return point3_unit({m[1], m[5], m[9]});
}

void outline_canvas::draw_label(const point3& at, const wxString& text) const
{
    glPushAttrib(GL_CURRENT_BIT);  // keeps the raster position of the caller
    // The raster position takes over the current colour, so callers set the colour before calling.
    // If the point falls outside the view volume the position is invalid and the whole label
    // disappears, not just its first letters.
    glRasterPos3d(at.x, at.y, at.z);
    const unsigned int font = static_cast<unsigned int>(res->glut_font->read());
    for (wxUniChar c : text)
        glutBitmapCharacter(font, static_cast<unsigned int>(c.GetValue()));
    glPopAttrib();
}

// Draws the stored landmarks as a sphere with a name, then the spine annotations when that task is
// on. Landmarks of type landmark_in_frame are left out.
void outline_canvas::draw_landmarks()
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return;
    const std::optional<std::size_t> dragged = editor.dragged_landmark();
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const landmark& mark = list->entries[i];
        if (mark.type == landmark_in_frame)
            continue;
        landmark_colour(mark);
        // The landmark being dragged is drawn at the editor's position while the list still holds
        // the old one. With no drag the optional is empty and compares unequal to every index.
        const point3 at = dragged == i ? editor.drag_position()
                                       : point3{mark.position[0], mark.position[1], mark.position[2]};
        glPushMatrix();
        // The modelview is centred on cog, so world coordinates are shifted by -cog first. The
        // second translation puts the origin at the landmark, where draw_sphere expects it.
        glTranslated(-cog.x, -cog.y, -cog.z);
        glTranslated(at.x, at.y, at.z);
        const double m = marker_size(at);
        draw_sphere(2 * m);
        // The label starts 3 units to the right of the centre and the sphere has a radius of 2,
        // which leaves a gap of one unit between them at any zoom.
        draw_label(point3_scale(3 * m, screen_right()), landmark_label(mark));
        glPopMatrix();
    }
    if (res->spine_task->read())
        draw_spine_annotations();
}

void outline_canvas::draw_pointer()
{
    // Without a pose there is no place to draw the pointer, so it vanishes instead of staying at
    // an old position.
    const pose_t* pose = pointer_pose.pose();
    if (!pose)
        return;
    // The offset of the tip within the sensor's coordinates comes from one of two sets of
    // settings, depending on the pointer source. The pose matrix then carries that offset into
    // world coordinates.
    const bool pointer_only = res->pointer_source->read() == sensor_pointer_only;
    const point3 offset = pointer_only ? point3{res->pointcal_xtrans->read(), res->pointcal_ytrans->read(),
                                                res->pointcal_ztrans->read()}
                                       : point3{res->pointer_xtrans->read(), res->pointer_ytrans->read(),
                                                res->pointer_ztrans->read()};
    const point3 tip = mtx_transform_point(mtx_from_pose_f(*pose), offset);
    // Green means seen and red not seen; other status values fall through to yellow.
    if (pointer_status == pos_seen)
        glColor4f(0, 1, 0, 0);
    else if (pointer_status == pos_not_seen)
        glColor4f(1, 0, 0, 0);
    else
        glColor4f(0.95f, 0.95f, 0.27f, 0);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    glTranslated(tip.x, tip.y, tip.z);
    const double m = marker_size(tip);
    draw_sphere(3 * m);
    draw_label(point3_scale(5 * m, screen_right()), "Pointer");
    glPopMatrix();
}

void outline_canvas::draw_volume_outline(const volume_outline& outline) const
{
    for (const volume_line& part : outline.lines) {
        // Stippling is switched on per part and off again after it, so that a solid part following
        // a stippled one stays solid. Both glLineStipple and glEnable must be called outside
        // glBegin and glEnd.
        if (part.stippled) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0xF0F0);
        }
        glBegin(part.loop ? GL_LINE_LOOP : GL_LINE_STRIP);
        for (const point3& p : part.points)
            vertex(p);
        glEnd();
        if (part.stippled)
            glDisable(GL_LINE_STIPPLE);
    }
}

void outline_canvas::draw_tracker_volume() const
{
    if (!sensor_volume)
        return;
    glPushMatrix();
    // The outline's points are used as world coordinates, so the shift by -cog is the only
    // transformation added here. The colour is whatever the caller has set.
    glTranslated(-cog.x, -cog.y, -cog.z);
    draw_volume_outline(tracker_volume_outline(*sensor_volume));
    glPopMatrix();
}

// Draws the axes from the world origin with a length of 20 marker units. The unit is measured at
// cog, so in a perspective view the axes' size on the screen also depends on how much nearer or
// farther the origin lies.
void outline_canvas::draw_tracker_axes() const
{
    const double m = marker_size(cog);
    const point3 ends[3] = {{20 * m, 0, 0}, {0, 20 * m, 0}, {0, 0, 20 * m}};
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    draw_sphere(2 * m);
    for (const point3& end : ends)
        line({}, end);
    const point3 aside = point3_scale(3 * m, screen_right());
    const char* names[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k)
        draw_label(point3_add(ends[k], aside), names[k]);
    glPopMatrix();
}

namespace {

// The spine landmark of a part of a vertebra, when placed.
const landmark* spine_landmark(landmarks& list, int part, int vertebra)
{
    // The result points into the list itself, so it must not be kept across a change to the
    // landmarks. Null means that this part of the vertebra has not been placed.
    landmarks::position_t found;
    return list.find_spine_landmark(part, vertebra, found) ? &*found : nullptr;
}

point3 position_of(const landmark& mark)
{
    return {mark.position[0], mark.position[1], mark.position[2]};
}

} // namespace

// Per vertebra the laminae and spinous process joined, the spine line through their feet,
// and the Spine view's axes.
void outline_canvas::draw_spine_annotations()
{
    landmarks* list = res->landmarks->read();
    if (!list)
        return;
    const spine_reference* spine = main_frame_ptr ? &main_frame_ptr->spine : nullptr;
    const bool names = res->spine_disp_landmark_names->read();
    std::vector<point3> spine_line;
    // An end stays empty until its vertebra is met with all three landmarks in place, so the Cobb
    // lines further down are drawn just for the ends that could be computed.
    std::optional<point3> cobb_ends[2];
    glColor4f(1, 1, 0.8f, 0);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    // The index j serves both as the vertebra number of the landmarks and as the index into
    // vertebra_labels, so the two orders must agree.
    for (int j = 0; j < static_cast<int>(vertebra_labels.size()); ++j) {
        const landmark* left = spine_landmark(*list, 0, j);
        const landmark* spinous = spine_landmark(*list, 1, j);
        const landmark* right = spine_landmark(*list, 2, j);
        point3 p;
        if (left && spinous && right) {
            const point3 l = position_of(*left), s = position_of(*spinous), r = position_of(*right);
            const point3 a = point3_unit(point3_sub(r, l));
            // Projects the spinous process onto the line between the laminae. With l = (0,0,0), r
            // = (4,0,0) and s = (1,3,0), a is (1,0,0), the dot product is 1 and the foot p is
            // (1,0,0).
            p = point3_add(l, point3_scale(point3_dot(point3_sub(s, l), a), a));
            glColor4f(1, 1, 0.8f, 0);
            line(l, r);
            line(s, p);
            spine_line.push_back(p);
            if (spine && j == spine->upper_end)
                cobb_ends[0] = p;
            if (spine && j == spine->lower_end)
                cobb_ends[1] = p;
        } else if (left && right) {
            // An incomplete vertebra still gets a point for its name, the middle of the laminae or
            // else the spinous process, but it adds nothing to the spine line or the Cobb ends.
            // With one lamina alone it is skipped.
            p = point3_scale(0.5, point3_add(position_of(*left), position_of(*right)));
        } else if (spinous) {
            p = position_of(*spinous);
        } else {
            continue;
        }
        if (names)
            draw_label(point3_add(p, point3_scale(3 * marker_size(p), screen_right())), vertebra_labels[j]);
    }
    if (!spine_line.empty()) {
        glColor4f(1, 1, 0.8f, 0);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xF0F0);
        glBegin(GL_LINE_STRIP);
        // The points follow in the order of vertebra_labels. Incomplete vertebrae leave no gap:
        // the line runs straight on to the next complete one.
        for (const point3& p : spine_line)
            vertex(p);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    // The Cobb construction belongs to the frame of reference it was measured in.
    if (spine && spine->valid) {
        // One unit taken at the centre serves all three axes, so they have equal lengths in world
        // space.
        const double m = marker_size(spine->centre_point);
        const point3 directions[3] = {spine->axial_axis, spine->lateral_axis, spine->dorsal_axis};
        const char* words[3] = {"axial", "lateral", "dorsal"};
        for (int k = 0; k < 3; ++k) {
            const point3 end = point3_add(spine->centre_point, point3_scale(60 * m, directions[k]));
            line(spine->centre_point, end);
            if (names)
                draw_label(point3_add(end, point3_scale(3 * m, screen_right())), words[k]);
        }
        // Both ends must be chosen before either line is drawn. Each line runs from the Cobb
        // vertex to the foot computed in the loop above.
        if (spine->upper_end >= 0 && spine->lower_end >= 0)
            for (const auto& point : cobb_ends)
                if (point)
                    line(spine->cobb_vertex, *point);
    }
    glPopMatrix();
}

void outline_canvas::draw_thickness()
{
    const thickness* measured = res->thickness->read();
    const long frames = res->buf_frames->read();
    const long poses = frame_buffer ? static_cast<long>(frame_buffer->positions.size()) : 0;
    // The measured frame indexes the positions below, so it must lie within both the frame count
    // of the buffer and the poses held. A missing frame buffer counts as zero poses and ends here
    // too.
    if (!measured || !measured->valid || frames < 2 || measured->frame < 0 || measured->frame >= std::min(frames, poses))
        return;
    const pose_t* pose = frame_buffer->positions[measured->frame].pose();
    if (!pose)
        return;
    const thickness_line_geometry g =
        thickness_line(*measured, *pose, calibration_matrix, frame_buffer->positions[0].pose(),
                       frame_buffer->positions[1].pose(), res->xscale->read(), res->yscale->read());
    const double length = res->thickness_line->read();
    const double f = measured->outer_fraction;
    // Splits the line at the measured point by the outer fraction. With a length of 10 and f = 0.3
    // it reaches 3 outwards and 7 inwards along a unit direction, so changing f slides the line
    // without altering its length.
    const point3 outer = point3_add(g.point, point3_scale(f * length, g.direction));
    const point3 inner = point3_sub(g.point, point3_scale((1 - f) * length, g.direction));
    glColor4f(0, 1, 1, 0);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    const int n = measured->bundle_radius;
    if (n >= 1) {
        const double pixel = res->xscale->read();
        // e1 and e2 span the plane across the line. e1 already carries the pixel size while e2 has
        // unit length, which is why only j is multiplied by pixel below.
        const point3 e1 = point3_scale(pixel, point3_unit(cross_product(g.direction, {0, 0, 1})));
        const point3 e2 = point3_unit(cross_product(e1, g.direction));
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x1111);
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j)
                if (i * i + j * j <= n * n) {
                    const point3 o = point3_add(point3_scale(i, e1), point3_scale(j * pixel, e2));
                    line(point3_add(outer, o), point3_add(inner, o));
                }
        glDisable(GL_LINE_STIPPLE);
    }
    line(outer, inner);
    // Fitted positions count from the outer end in units of line_length. Dividing the drawn length
    // by it puts position 0 at outer and position line_length at inner, and the zero test protects
    // that division.
    if (measured->fit_ok && measured->line_length != 0)
        draw_thickness_fit(*measured, outer, point3_scale(length / measured->line_length, g.direction));
    glPopMatrix();
}

// Spheres at the fitted positions along the line: red, or pink for a second pair beyond the first.
void outline_canvas::draw_thickness_fit(const thickness& measured, const point3& outer, const point3& per_unit) const
{
    const thickness_positions& at = measured.positions;
    const auto mark = [&](double position) {
        // Positions grow inwards, against the direction vector, hence the subtraction. The result
        // is a world point and relies on the shift by -cog that draw_thickness still has on the
        // matrix stack.
        const point3 point = point3_sub(outer, point3_scale(position, per_unit));
        glPushMatrix();
        glTranslated(point.x, point.y, point.z);
        draw_sphere(2 * marker_size(point));
        glPopMatrix();
    };
    glColor4f(1, 0, 0, 0);
    if (measured.outer_layer) {
        mark(at.outer_first);
        mark(at.outer_second);
    }
    mark(at.first_edge);
    // Only an extended edge that lies deeper than the second one is shown. Both are then pink, and
    // red is set again for the inner layer's spheres.
    if (at.extended_second_edge > at.second_edge) {
        glColor4f(1, 0.5f, 0.5f, 0);
        mark(at.second_edge);
        mark(at.extended_second_edge);
        glColor4f(1, 0, 0, 0);
    } else {
        mark(at.second_edge);
    }
    if (measured.inner_layer) {
        mark(at.inner_first);
        mark(at.inner_second);
    }
}

// Patient directions at the view's lower left corner for DICOM data placed by its geometry.
void outline_canvas::draw_orientation_marker()
{
    const double font = marker_font_height(res->glut_font->read());
    point3 at;
    // The position is counted in font heights from the corner, so the letters have room at any
    // font size. A height of 12 in a window 500 high gives the pixel (18, 480). The perspective
    // view uses the depth of cog, where the unit m is measured.
    const bool found = view_angle <= 0
                           ? click_to_world(at, static_cast<int>(1.5 * font), static_cast<int>(client_height - 1.6 * font), 0.5)
                           : click_to_world(at, static_cast<int>(1.6 * font), static_cast<int>(client_height - 1.7 * font),
                                            cog_depth());
    if (!found)
        return;
    SetCurrent(*context);
    const double m = marker_size(cog);
    const point3 front = view.front;
    const point3 right = screen_right(), up = screen_up();
    // Each direction shares its index with a letter, so the two arrays must be changed together.
    // DICOM patient coordinates grow towards the left, the back and the head, which puts L, P and
    // H on the positive axes.
    static const point3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const char* letters[6] = {"L", "R", "P", "A", "H", "F"};
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    glColor4f(1, 0, 0, 0);
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    draw_sphere(2 * m);
    glPopMatrix();
    for (int k = 0; k < 6; ++k) {
        // Leaves out an axis that points steeply away from the viewer, more than about 127 degrees
        // from front, as its letter would fall onto the marker's centre.
        if (point3_dot(front, directions[k]) < -0.6)
            continue;
        glColor4f(1, 0, 0, 0);
        line(at, point3_add(at, point3_scale(8 * m, directions[k])));
        glColor4f(0, 1, 1, 0);
        const point3 letter = point3_add(at, point3_scale(11 * m, directions[k]));
        // A bitmap letter grows right and up from its raster position, so the start is moved 2
        // units left and 4 down to bring the letter closer to the end of its axis.
        draw_label(point3_sub(letter, point3_add(point3_scale(2 * m, right), point3_scale(4 * m, up))), letters[k]);
    }
    glPopMatrix();
}

// The window depth of the centre of gravity.
double outline_canvas::cog_depth() const
{
    GLint viewport[4] = {0, 0, client_width, client_height};
    GLdouble wx = 0, wy = 0, wz = 0.5;
    // The camera matrix works in coordinates relative to cog, so cog itself is the point (0, 0,
    // 0). If the projection fails, wz keeps its middle value of 0.5.
    gluProject(0, 0, 0, camera, projection, viewport, &wx, &wy, &wz);
    return wz;
}

// Surface curves: every curve of RES_CURVE, the one being drawn, and the curves mapped onto
// each surface, each with spheres at its vertices and its name at the first.
void outline_canvas::draw_surface_curves()
{
    const curve_set* curves = res->curve->read();
    const contour_object* objects = res->object->read();
    if (!curves || !objects)
        return;
    const GLfloat specular[] = {0.35f, 0.35f, 0.35f, 1}, none[] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50);
    // The alpha values passed to draw_curve take effect through this blend function, which lets
    // the finished curves fade while another is drawn.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    // While a curve is drawn the others step back.
    const surface_curve& drawn = editor.curve_in_progress();
    const bool in_progress = !drawn.vertices.empty();
    for (const surface_curve& curve : curves->curves)
        draw_curve(curve, objects, in_progress ? 1 : 3, in_progress ? 0.25f : 1, true);
    // An empty curve returns at once from draw_curve, so this call needs no test. The curve in
    // progress is drawn without its name.
    draw_curve(drawn, objects, 3, 1, false);
    // The setting is clamped to the size of the object table before it is used as a bound. The
    // curves on surfaces are left out altogether while the editor is drawing.
    const long count = std::clamp<long>(res->current_max_objects->read(), 0, object_record_count);
    for (int i = 0; i < count && !editor.drawing_curve(); ++i)
        if (const surface_interp* surface = res->surface(i)->read())
            for (const surface_curve& curve : surface->curves)
                draw_curve(curve, objects, 1.5, in_progress ? 0.125f : 0.5f, true);
    glPopMatrix();
    // From here on fixed values are set rather than saved ones restored, so whatever is drawn next
    // gets this lighting, blending and culling regardless of the state before the call.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    glCullFace(GL_FRONT);
}

void outline_canvas::draw_curve(const surface_curve& curve, const contour_object* objects, double radius, float alpha,
                                bool named) const
{
    if (curve.vertices.empty())
        return;
    float c[3] = {1, 1, 1};
    if (curve.object >= 0 && curve.object < object_record_count) {
        const object_colour oc = objects[curve.object].colour.value_or(object_colour{255, 255, 255, 255});
        c[0] = oc.red / 255.0f;
        c[1] = oc.green / 255.0f;
        c[2] = oc.blue / 255.0f;
    }
    // Same rule as for landmarks, so a curve matches the marks of its surface. Yellow sums to 2,
    // counts as dark and becomes (1, 1, 0.67).
    const bool dark = c[0] + c[1] + c[2] < 2.5f;
    for (float& channel : c)
        channel = dark ? (channel + 2) / 3 : channel / 1.5f;
    const auto at = [](const curve_vertex& v) { return point3{v.position[0], v.position[1], v.position[2]}; };
    if (named) {
        // The name is drawn with full alpha, so it stays readable when the curve itself is faded.
        glColor4f(c[0], c[1], c[2], 1);
        const point3 first = at(curve.vertices.front());
        draw_label(point3_add(first, point3_scale(3 * marker_size(first), screen_right())), curve.name);
    }
    const auto colour_of = [&](const curve_vertex& v) {
        // Pink marks a locked curve as a whole, or a single vertex with a negative vertex index;
        // the others keep the object's colour.
        if (curve.locked || v.vertex < 0)
            glColor4f(1, 0.5f, 0.5f, alpha);
        else
            glColor4f(c[0], c[1], c[2], alpha);
    };
    // The spheres need their own loop before the line, because matrix calls are not allowed
    // between glBegin and glEnd.
    for (const curve_vertex& v : curve.vertices) {
        colour_of(v);
        glPushMatrix();
        glTranslated(v.position[0], v.position[1], v.position[2]);
        draw_sphere(radius * marker_size(at(v)));
        glPopMatrix();
    }
    glBegin(GL_LINE_STRIP);
    for (const curve_vertex& v : curve.vertices) {
        colour_of(v);
        vertex(at(v));
    }
    if (curve.closed)
        vertex(at(curve.vertices.front()));
    glEnd();
}
