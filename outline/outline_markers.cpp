// Markers of the outline view whose size does not depend on the zoom: landmarks, the live
// pointer, the tracker's volume and axes, labels.
#include "outline/outline_canvas.h"

#include "outline/tracker_volume.h"
#include "positions/pos_stat.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "views/bitmap_font.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

// One quadric for every sphere of the view, made on first use.
GLUquadric* shared_quadric()
{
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
    if (mark.type == landmark_spine) {
        glColor4f(1, 1, 0.8f, 0);
        return;
    }
    const contour_object* objects = res->object->read();
    if (mark.type != landmark_surface || !objects || mark.surface < 0 || mark.surface >= object_record_count) {
        glColor4f(0, 1, 1, 0);
        return;
    }
    const object_colour c = objects[mark.surface].colour.value_or(object_colour{255, 255, 255, 255});
    const float rgb[3] = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    const bool dark = rgb[0] + rgb[1] + rgb[2] < 2.5f;
    glColor4f(dark ? (rgb[0] + 2) / 3 : rgb[0] / 1.5f, dark ? (rgb[1] + 2) / 3 : rgb[1] / 1.5f,
              dark ? (rgb[2] + 2) / 3 : rgb[2] / 1.5f, 0);
}

wxString landmark_label(const landmark& mark)
{
    if (!res->spine_task->read() || mark.type != landmark_spine)
        return mark.name;
    if (!res->spine_disp_landmark_names->read())
        return {};
    if (mark.vertebra == -1)
        return mark.name;
    return mark.name.AfterFirst(' ').BeforeFirst(' ');
}

} // namespace

double outline_canvas::marker_size(const point3& p) const
{
    const double size = marker_unit(res->glut_font->read(), res->xscale->read(), zoom_factor);
    if (view_angle <= 0 || camera_distance == 0)
        return size;
    const point3 d = point3_sub(p, cog);
    const double z = camera[2] * d.x + camera[6] * d.y + camera[10] * d.z + camera[14];
    return size * std::fabs(z / camera_distance);
}

void outline_canvas::draw_sphere(double radius) const
{
    if (GLUquadric* quadric = shared_quadric())
        gluSphere(quadric, radius, 8, 8);
}

// The screen's right and up directions in the coordinates of the current modelview.
point3 outline_canvas::screen_right() const
{
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return point3_unit({m[0], m[4], m[8]});
}

point3 outline_canvas::screen_up() const
{
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return point3_unit({m[1], m[5], m[9]});
}

void outline_canvas::draw_label(const point3& at, const wxString& text) const
{
    glPushAttrib(GL_CURRENT_BIT);  // keeps the raster position of the caller
    glRasterPos3d(at.x, at.y, at.z);
    const unsigned int font = static_cast<unsigned int>(res->glut_font->read());
    for (wxUniChar c : text)
        glutBitmapCharacter(font, static_cast<unsigned int>(c.GetValue()));
    glPopAttrib();
}

void outline_canvas::draw_landmarks()
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return;
    for (const landmark& mark : list->entries) {
        if (mark.type == landmark_in_frame)
            continue;
        landmark_colour(mark);
        const point3 at{mark.position[0], mark.position[1], mark.position[2]};
        glPushMatrix();
        glTranslated(-cog.x, -cog.y, -cog.z);
        glTranslated(at.x, at.y, at.z);
        const double m = marker_size(at);
        draw_sphere(2 * m);
        draw_label(point3_scale(3 * m, screen_right()), landmark_label(mark));
        glPopMatrix();
    }
}

void outline_canvas::draw_pointer()
{
    const pose_t* pose = pointer_pose.pose();
    if (!pose)
        return;
    const bool pointer_only = res->pointer_source->read() == sensor_pointer_only;
    const point3 offset = pointer_only ? point3{res->pointcal_xtrans->read(), res->pointcal_ytrans->read(),
                                                res->pointcal_ztrans->read()}
                                       : point3{res->pointer_xtrans->read(), res->pointer_ytrans->read(),
                                                res->pointer_ztrans->read()};
    const point3 tip = mtx_transform_point(mtx_from_pose_f(*pose), offset);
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
    glTranslated(-cog.x, -cog.y, -cog.z);
    draw_volume_outline(tracker_volume_outline(*sensor_volume));
    glPopMatrix();
}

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
