// The outline view's scene: GL state, display lists and the recorded frames at their poses.
#include "outline/outline_canvas.h"

#include "outline/outline_projection.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "views/background_colour.h"

#include <GL/gl.h>

namespace {

bool light_background()
{
    const rgb8 colour = background_colour();
    return colour.red > 220 && colour.green > 220 && colour.blue > 220;
}

// White, or grey on a light background.
void outline_colour()
{
    const float grey = light_background() ? 0.35f : 1.0f;
    glColor4f(grey, grey, grey, 0.0f);
}

void rotate_by_pose_angles(double azimuth, double elevation, double roll)
{
    if (azimuth != 0)
        glRotated(azimuth, 0, 0, 1);
    if (elevation != 0)
        glRotated(elevation, 0, 1, 0);
    if (roll != 0)
        glRotated(roll, 1, 0, 0);
}

// The pose of frame `index`, when one is stored for it.
const pose_t* recorded_pose(long index)
{
    if (!frame_buffer || index < 0 || index >= res->buf_frames->read() ||
        index >= static_cast<long>(frame_buffer->positions.size()))
        return nullptr;
    return frame_buffer->positions[index].pose();
}

} // namespace

void outline_canvas::init_gl()
{
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    calibration_list = glGenLists(1);
    outline_list = glGenLists(1);
    view = {};
    build_modelview();
    refit_recorded_scene();
}

void outline_canvas::build_outline_list()
{
    const double w = frame_width * res->xscale->read();
    const double h = frame_height * res->yscale->read();
    glNewList(outline_list, GL_COMPILE);
    // The deep edge stays open: left edge, probe face, right edge.
    glBegin(GL_LINE_STRIP);
    glVertex2d(0, h);
    glVertex2d(0, 0);
    glVertex2d(w, 0);
    glVertex2d(w, h);
    glEnd();
    glEndList();
}

void outline_canvas::build_calibration_list()
{
    glNewList(calibration_list, GL_COMPILE);
    glTranslated(calibration.x, calibration.y, calibration.z);
    rotate_by_pose_angles(calibration.azimuth, calibration.elevation, calibration.roll);
    glEndList();
}

void outline_canvas::apply_pose(const pose_t& pose) const
{
    glTranslated(pose.x, pose.y, pose.z);
    rotate_by_pose_angles(pose.azimuth, pose.elevation, pose.roll);
}

void outline_canvas::render()
{
    SetCurrent(*context);
    const wxSize client = GetClientSize();
    if (client.x != client_width || client.y != client_height) {
        client_width = std::max(1, client.x);
        client_height = std::max(1, client.y);
        need_projection = true;
    }
    if (need_gl_init) {
        init_gl();
        need_gl_init = false;
    }
    if (need_outline_list) {
        build_outline_list();
        need_outline_list = false;
    }
    if (need_calibration_list) {
        build_calibration_list();
        need_calibration_list = false;
    }
    if (need_projection) {
        set_projection();
        need_projection = false;
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(camera);
    glDrawBuffer(GL_BACK);
    const rgb8 colour = background_colour();
    glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!content)
        return;
    if (frame_buffer && frame_buffer->positions.size() > 1)
        draw_all_frames();
    const long current = res->buf_current_frame->read();
    if (current < res->buf_frames->read())
        draw_frame(current);
}

bool outline_canvas::draw_frame(long index)
{
    const pose_t* pose = recorded_pose(index);
    if (!pose || !res->display_frame->read())
        return false;
    glColor4f(1, 0, 0, 0);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    apply_pose(*pose);
    glCallList(calibration_list);
    if (res->buf_frames->read() > 1)
        glCallList(outline_list);
    const double u = frame_width * res->xscale->read();
    const double t = frame_height * res->yscale->read();
    // Dark red (0.2, 0.1, 0.1) in exact bytes, so pictures compare equal on every driver.
    glColor4ub(51, 25, 25, 0);
    glBegin(GL_POLYGON);
    glVertex2d(0, t);
    glVertex2d(0, 0);
    glVertex2d(u, 0);
    glVertex2d(u, t);
    glEnd();
    glPopMatrix();
    return true;
}

void outline_canvas::draw_all_frames()
{
    const long current = res->buf_current_frame->read();
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    for (long i = 0; i < res->buf_frames->read(); ++i) {
        const pose_t* pose = recorded_pose(i);
        if (!pose)
            continue;
        outline_colour();
        glPushMatrix();
        apply_pose(*pose);
        glCallList(calibration_list);
        if (i < static_cast<long>(outline_frames.size()) && outline_frames[i] && i != current &&
            res->display_frame->read())
            glCallList(outline_list);
        glPopMatrix();
    }
    glPopMatrix();
}
