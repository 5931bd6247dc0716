// The outline view's scene: GL state, display lists, the frames at their poses with their
// contours, the reslice and dividing planes and the objects' surfaces.
#include "outline/outline_canvas.h"

#include "import/reader_flags.h"
#include "outline/outline_projection.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "views/background_colour.h"
#include "views/globcmap.h"
#include "views/review_state.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// A background counts as light only when all three channels exceed 220: (221, 221, 221) does,
// while (255, 255, 220) does not, because its blue is not above the limit.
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

// Angles are in degrees. Each glRotated multiplies onto the right of the current matrix, so a
// point is turned by roll about x first, then by elevation about y, then by azimuth about z.
// Another order of calls would give another pose. A zero angle would multiply by the identity and
// is skipped.
void rotate_by_pose_angles(double azimuth, double elevation, double roll)
{
    if (azimuth != 0)
        glRotated(azimuth, 0, 0, 1);
    if (elevation != 0)
        glRotated(elevation, 0, 1, 0);
    if (roll != 0)
        glRotated(roll, 1, 0, 0);
}

void set_material(GLenum which, float r, float g, float b, float a)
{
    const GLfloat values[] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, which, values);
}

void set_light(GLenum light, const GLfloat (&diffuse)[4], const GLfloat (&specular)[4], const GLfloat (&position)[4])
{
    const GLfloat ambient[] = {0, 0, 0, 1};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
    glLightfv(light, GL_POSITION, position);
}

// The resource's value is held to 0..object_record_count, so loops over the objects stay inside
// the display-list ranges, which init_gl makes for that many records.
long object_count()
{
    return std::clamp<long>(res->current_max_objects->read(), 0, object_record_count);
}

const frame_contours* contours_of(const contour_object& object, long frame)
{
    // A linear search in which the first entry for the frame wins. The result points into the
    // object's own vector, so it must not be kept across a change to object.frames.
    for (const frame_contours& entry : object.frames)
        if (entry.frame == frame)
            return &entry;
    return nullptr;
}

// A contour's points in the image plane (cm); vertices deeper in a bay than the concavity
// threshold are left out when the contour has one depth per point.
void send_contour(const contour& outline, bool filter)
{
    const double sx = res->xscale->read(), sy = res->yscale->read();
    // Filtering needs exactly one concavity per point. When the counts differ, or nothing was
    // measured, all points are sent, so concavity[k] is not read past its end.
    const bool measured = filter && !outline.concavity.empty() && outline.concavity.size() == outline.points.size();
    glBegin(outline.closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (std::size_t k = 0; k < outline.points.size(); ++k)
        if (!measured || outline.concavity[k] < concavity_threshold)
            glVertex2d(outline.points[k].x * sx, outline.points[k].y * sy);
    glEnd();
}

// Surface and curve colours: light colours darkened, dark ones lightened.
void object_colour_fractions(const contour_object& object, float out[3])
{
    // An object without a colour is shown white. Channels go from 0..255 to 0..1, so 51 becomes
    // 0.2.
    const object_colour c = object.colour.value_or(object_colour{255, 255, 255, 255});
    out[0] = c.red / 255.0f;
    out[1] = c.green / 255.0f;
    out[2] = c.blue / 255.0f;
}

} // namespace

void outline_canvas::init_gl()
{
    const GLfloat light0_diffuse[] = {0.8f, 0.8f, 0.8f, 1}, light0_specular[] = {0.35f, 0.35f, 0.35f, 1};
    const GLfloat light1_diffuse[] = {0.5f, 0.5f, 0.5f, 1}, light2_diffuse[] = {0.3f, 0.3f, 0.3f, 1};
    const GLfloat no_specular[] = {0, 0, 0, 1};
    // The fourth component of 0 makes these directions rather than places: the light falls in
    // parallel along z or along the diagonal.
    const GLfloat facing[] = {0, 0, 1, 0}, oblique[] = {1, 1, 1, 0};
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light's position by the modelview matrix in force when it is set. With the
    // identity loaded the lights stay fixed to the eye, so turning the scene does not turn them.
    glLoadIdentity();
    set_light(GL_LIGHT0, light0_diffuse, light0_specular, facing);
    set_light(GL_LIGHT1, light1_diffuse, no_specular, oblique);
    set_light(GL_LIGHT2, light2_diffuse, no_specular, facing);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_NORMALIZE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glCullFace(GL_FRONT);
    // Blending stays enabled, but ONE, ZERO simply replaces the destination. Code that wants
    // translucency changes the function and must put this one back afterwards.
    glBlendFunc(GL_ONE, GL_ZERO);
    set_material(GL_AMBIENT, 0, 0, 0, 1);
    set_material(GL_DIFFUSE, 0, 0, 0, 1);
    set_material(GL_SPECULAR, 0, 0, 0, 0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    // From here glColor sets the emission. Ambient and diffuse are black, so lines, labels and
    // planes appear in their plain colour although lighting is on. The tracked property is chosen
    // before tracking is enabled; otherwise the current colour would first overwrite the ambient
    // and diffuse set above.
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelZoom(1, -1);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    calibration_list = glGenLists(1);
    outline_list = glGenLists(1);
    // glGenLists returns the first name of a contiguous range, so object i's lists are
    // surface_lists + i and surface_lists_2 + i.
    surface_lists = glGenLists(object_record_count);
    surface_lists_2 = glGenLists(object_record_count);
    // The new lists are empty: surfaces made before the first paint need compiling too.
    for (int i = 0; i < object_record_count; ++i)
        surface_dirty[i] = res->surface(i)->read() != nullptr;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Texture objects arrived with GL 1.1, so a version string starting with "1.0" turns textures
    // off, as does a null string. The search is tied to position 0: "2.1.0" still counts as
    // supported.
    textures_supported = version && std::string_view(version).rfind("1.0", 0) != 0;
    if (textures_supported) {
        glGenTextures(1, &bscan_texture);
        glGenTextures(reslice_view_count, reslice_texture.data());
    }
    view = {};
    build_modelview();
    refit_recorded_scene();
}

// The frame size and scales are baked into the list when it is compiled: 640 columns at 0.05 give
// a width of 32. A later change of either shows only after need_outline_list makes render rebuild
// it.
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

// The list holds matrix operations and no primitives. Calling it changes the current modelview
// matrix, so callers wrap it in glPushMatrix and glPopMatrix.
void outline_canvas::build_calibration_list()
{
    glNewList(calibration_list, GL_COMPILE);
    glTranslated(calibration.x, calibration.y, calibration.z);
    rotate_by_pose_angles(calibration.azimuth, calibration.elevation, calibration.roll);
    glEndList();
}

// Multiplies onto the current matrix: a point is rotated first and then moved. Called before
// calibration_list, it makes image points pass through the calibration first and the pose second.
void outline_canvas::apply_pose(const pose_t& pose) const
{
    glTranslated(pose.x, pose.y, pose.z);
    rotate_by_pose_angles(pose.azimuth, pose.elevation, pose.roll);
}

// The pose frame `index` is drawn at: the live pose while following live capture.
const pose_t* outline_canvas::frame_pose(long index) const
{
    // While following, the index is ignored and any index yields the live pose. Otherwise the
    // index must lie below both the recorded frame count and the number of stored positions.
    // Callers must be ready for null.
    if (live_following)
        return live_pose.pose();
    if (!frame_buffer || index < 0 || index >= res->buf_frames->read() ||
        index >= static_cast<long>(frame_buffer->positions.size()))
        return nullptr;
    return frame_buffer->positions[index].pose();
}

// Brings stale GL state up to date, flag by flag, and then draws into the back buffer. The steps
// depend on each other: the context must be current before any GL call, and init_gl must come
// before the list builders because it creates the list names they compile into.
void outline_canvas::render()
{
    SetCurrent(*context);
    const wxSize client = GetClientSize();
    if (client.x != client_width || client.y != client_height) {
        // A zero size is stored as 1. It then differs from the client size again at the next
        // paint, so the projection is set anew each time until the window has a real size.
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
    // The flag stays set while there is no colour map, so the upload happens at the first paint
    // after one exists.
    if (need_pixel_maps && global_cmap) {
        global_cmap->set_gl_pixel_maps();
        need_pixel_maps = false;
    }
    if (need_projection) {
        set_projection();
        need_projection = false;
    }
    glMatrixMode(GL_MODELVIEW);
    // Replaces the whole matrix, so nothing left over from the previous paint builds up.
    glLoadMatrixd(camera);
    glDrawBuffer(GL_BACK);
    const rgb8 colour = background_colour();
    glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (content)
        draw_scene();
}

// The order matters because later primitives blend over, or are depth-tested against, what is
// already there. Objects go first when the reslice opacity is below 1, so that the translucent
// frame and planes blend over them; at exactly 1 they go last. The current frame is drawn late for
// the same reason.
void outline_canvas::draw_scene()
{
    const long frames = res->buf_frames->read();
    const long current = res->buf_current_frame->read();
    if (need_bscan_texture) {
        // With several frames the texture is made for the current one alone. Otherwise the loop
        // makes it for frame 0, or does nothing when there are no frames; the flag is cleared in
        // either case.
        if (frames > 1)
            generate_bscan_texture(current);
        else
            for (long i = 0; i < frames; ++i)
                generate_bscan_texture(i);
        need_bscan_texture = false;
    }
    for (int i = 0; i < reslice_view_count; ++i)
        if (need_reslice_texture[i])
            generate_reslice_texture(i);
    set_status_colour();
    if (live_following || pointer_following) {
        draw_tracker_volume();
        draw_tracker_axes();
    } else if (res->buf_dicom->read() && res->display_cog->read() && dicom_patient_geometry) {
        draw_orientation_marker();
    }
    // With more than one image, draw_all_frames adds outlines and contours and leaves the textured
    // image to the draw_frame call further down. Otherwise the few frames are drawn in full here.
    if (frame_buffer && frame_buffer->images.size() > 1)
        draw_all_frames();
    else
        for (long i = 0; i < frames; ++i)
            draw_frame(i);
    if (pointer_following && pointer_status != 3)
        draw_pointer();
    if (res->see_mark->read() != 0)
        draw_landmarks();
    if (res->current_visual_page->read() == 6)
        draw_thickness();
    const multi_sweeps* sweeps = res->sweeps->read();
    if (sweeps && sweeps->count(frames) > 1)
        draw_sweep_planes();
    const double opacity = res->reslice_opacity->read();
    const bool objects_shown = !live_following && (res->see_draw->read() != 0 || res->see_ssm->read() != 0);
    if (objects_shown && opacity < 1)
        draw_objects();
    if (live_following || current < frames)
        draw_frame(current);
    for (int i = 0; i < reslice_view_count; ++i)
        draw_reslice_plane(i);
    if (objects_shown && opacity == 1)
        draw_objects();
}

void outline_canvas::draw_objects()
{
    if (res->see_draw->read() != 0)
        draw_surface_curves();
    draw_surfaces();
}

// The tracker volume's colour: the live status, or the pointer's visibility.
void outline_canvas::set_status_colour() const
{
    // Status 0 is green and 1 is yellow. Status 2 depends on the source: yellow for the pointer,
    // red for live capture. Other values are red.
    const int status = live_following ? static_cast<int>(res->alert_colour->read()) : pointer_status;
    if (status == 0)
        glColor4f(0, 1, 0, 0);
    else if (status == 1 || (!live_following && status == 2))
        glColor4f(0.95f, 0.95f, 0.27f, 0);
    else
        glColor4f(1, 0, 0, 0);
}

// Draws one frame's image, outline, contours and side labels at its pose. Returns false when
// nothing was drawn: live status 2, no pose, or frames switched off.
bool outline_canvas::draw_frame(long index)
{
    if (live_following && res->alert_colour->read() == 2)
        return false;
    const pose_t* pose = frame_pose(index);
    if (!pose || !res->display_frame->read())
        return false;
    glColor4f(1, 0, 0, 0);
    glPushMatrix();
    // The scene is drawn relative to cog, which therefore lies at the origin. The matrix then
    // takes image points through the calibration, the pose and this shift, in that order.
    glTranslated(-cog.x, -cog.y, -cog.z);
    apply_pose(*pose);
    const double m = marker_size({pose->x, pose->y, pose->z});
    if (live_following)
        draw_sphere(3 * m);
    glCallList(calibration_list);
    const double u = frame_width * res->xscale->read();
    const double t = frame_height * res->yscale->read();
    // The image goes first and a little behind its plane, so the outline and contours drawn
    // in that plane afterwards stay seen whatever the depth buffer's precision.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    if (textures_supported && bscan_texture_valid) {
        const point3 corners[4] = {{0, 0, 0}, {u, 0, 0}, {u, t, 0}, {0, t, 0}};
        // The texture may be larger than the image, so the coordinates stop at the used part: 640
        // columns in a texture 1024 wide give 0.625.
        const double s_right = static_cast<double>(frame_width) / bscan_texture_width;
        const double t_deep = static_cast<double>(frame_height) / bscan_texture_height;
        const double s[4] = {0, s_right, s_right, 0}, tc[4] = {0, 0, t_deep, t_deep};
        draw_textured_rectangle(bscan_texture, corners, s, tc);
    } else {
        // Dark red (0.2, 0.1, 0.1) in exact bytes, so pictures compare equal on every driver.
        glColor4ub(51, 25, 25, 0);
        glBegin(GL_POLYGON);
        glVertex2d(0, t);
        glVertex2d(0, 0);
        glVertex2d(u, 0);
        glVertex2d(u, t);
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColor4f(1, 0, 0, 0);
    if (res->buf_frames->read() > 1)
        glCallList(outline_list);
    if (!live_following && res->see_draw->read() != 0)
        draw_frame_contours(index, true);
    // The side labels are left out when the orientation marker's DICOM geometry applies, and
    // appear on the live or current frame alone, so they are not repeated along the sweep.
    if (res->display_cog->read() && !(res->buf_dicom->read() && dicom_patient_geometry) &&
        (live_following || index == res->buf_current_frame->read())) {
        const point3 lift = point3_scale(5 * m, screen_up());
        draw_label(lift, "L");
        draw_label(point3_add({u, 0, 0}, lift), "R");
    }
    glPopMatrix();
    return true;
}

// A rectangle in the texture's colours, blended by the reslice opacity; transparent texels
// (holes) are not drawn at all.
void outline_canvas::draw_textured_rectangle(GLuint texture, const point3 corners[4], const double s[4],
                                             const double t[4]) const
{
    // White reaches the emission while colour tracking is still on; tracking is then switched off
    // so the materials set here hold while the rectangle is drawn. The alpha of a lit vertex is
    // the diffuse material's, which is why the opacity goes there and is put back to 1 at the end.
    glColor4f(1, 1, 1, 1);
    const float opacity = static_cast<float>(res->reslice_opacity->read());
    set_material(GL_AMBIENT, 0, 0, 0, opacity);
    set_material(GL_DIFFUSE, 0, 0, 0, opacity);
    glDisable(GL_COLOR_MATERIAL);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    // Blending alone would leave a hole invisible but still write its depth, hiding what is drawn
    // behind it later. The alpha test discards such fragments before that. At opacity 0 the whole
    // rectangle is discarded.
    glAlphaFunc(GL_GREATER, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_POLYGON);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2d(s[k], t[k]);
        glVertex3d(corners[k].x, corners[k].y, corners[k].z);
    }
    glEnd();
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    set_material(GL_DIFFUSE, 0, 0, 0, 1);
    glEnable(GL_COLOR_MATERIAL);
}

// The contours of objects without a surface in frame `index`, in the current colour.
void outline_canvas::draw_frame_contours(long index, bool filter) const
{
    const contour_object* objects = res->object->read();
    if (!objects)
        return;
    for (long i = 0; i < object_count(); ++i) {
        if (res->surface(static_cast<int>(i))->read())
            continue;
        if (const frame_contours* entry = contours_of(objects[i], index))
            for (const contour& outline : entry->contours)
                if (!outline.points.empty())
                    send_contour(outline, filter);
    }
}

void outline_canvas::draw_all_frames()
{
    const long current = res->buf_current_frame->read();
    const long stored = frame_buffer ? static_cast<long>(frame_buffer->positions.size()) : 0;
    // During a live recording the frames stored so far are shown, otherwise the recorded count.
    // The loop is also bounded by the stored positions, as the two may differ.
    const long n = res->recording_now->read() && live_following ? stored : res->buf_frames->read();
    const contour_object* objects = res->object->read();
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    for (long i = 0; i < std::min(n, stored); ++i) {
        // Read straight from the buffer: frame_pose would return the live pose for every index
        // while following.
        const pose_t* pose = frame_buffer->positions[i].pose();
        if (!pose)
            continue;
        outline_colour();
        glPushMatrix();
        apply_pose(*pose);
        glCallList(calibration_list);
        // Outside live capture a frame needs its mark in outline_frames, and the current frame is
        // skipped because draw_frame gives it its own red outline.
        if (live_following || (i < static_cast<long>(outline_frames.size()) && outline_frames[i] && i != current &&
                               res->display_frame->read()))
            glCallList(outline_list);
        if (res->see_draw->read() != 0 && objects)
            draw_object_contours(objects, i);
        glPopMatrix();
    }
    glPopMatrix();
}

// Every object's contours in frame i in its colour; selected contours translucent.
void outline_canvas::draw_object_contours(const contour_object* objects, long i) const
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (long j = 0; j < object_count(); ++j) {
        if (res->surface(static_cast<int>(j))->read())
            continue;
        const frame_contours* entry = contours_of(objects[j], i);
        if (!entry)
            continue;
        const object_colour c = objects[j].colour.value_or(object_colour{255, 255, 255, 255});
        for (std::size_t m = 0; m < entry->contours.size(); ++m) {
            const bool chosen = std::find(editor.selection().begin(), editor.selection().end(),
                                          selected_contour{static_cast<std::int32_t>(j), static_cast<std::int32_t>(i),
                                                           static_cast<std::int32_t>(m)}) != editor.selection().end();
            // With lighting on, alpha comes from the diffuse material and not from glColor, so
            // this value makes a chosen contour translucent. The 77 below is the same share of
            // 255: 77 / 255 is about 0.3.
            set_material(GL_DIFFUSE, 0, 0, 0, chosen ? 0.3f : 1.0f);
            glColor4ub(c.red, c.green, c.blue, chosen ? 77 : 255);
            // Deep bays are cut out only while a selection exists, and only in contours whose
            // concavity has been measured.
            send_contour(entry->contours[m], !editor.selection().empty());
        }
    }
    glBlendFunc(GL_ONE, GL_ZERO);
}

void outline_canvas::draw_reslice_plane(int i)
{
    const reslice_info* planes = res->reslice->read();
    if (!planes || !planes[i].placed || !planes[i].owner)
        return;
    const reslice_info& plane = planes[i];
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    glTranslated(plane.centre[0], plane.centre[1], plane.centre[2]);
    // A plane with thickness is drawn as two rectangles, one normal vector to each side of the
    // centre; a thin one is drawn once, at the centre.
    const std::vector<point3> offsets = plane.thickness > 0
                                            ? std::vector<point3>{point3_scale(-1, reslice_normal[i]), reslice_normal[i]}
                                            : std::vector<point3>{point3{}};
    // Corners are the centre plus or minus the right and up vectors, which are therefore half
    // extents. With right (4, 0, 0) and up (0, 3, 0) they run (-4, 3), (-4, -3), (4, -3), (4, 3).
    // The texture coordinates below follow this same order, with t = 0 on the lower edge, so the
    // two must change together.
    static const int signs[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    for (const point3& offset : offsets) {
        point3 corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = point3_add(offset, point3_add(point3_scale(signs[k][0], reslice_right[i]),
                                                       point3_scale(signs[k][1], reslice_up[i])));
        if (textures_supported && reslice_texture_valid[i]) {
            const double s_right = static_cast<double>(plane.width) / reslice_texture_width[i];
            const double t_top = static_cast<double>(plane.height) / reslice_texture_height[i];
            const double s[4] = {0, 0, s_right, s_right}, t[4] = {t_top, 0, 0, t_top};
            draw_textured_rectangle(reslice_texture[i], corners, s, t);
        } else {
            glColor4ub(25, 51, 25, 0);
            glBegin(GL_POLYGON);
            for (const point3& c : corners)
                glVertex3d(c.x, c.y, c.z);
            glEnd();
        }
        if (res->display_frame->read() && plane.crop_surface < 0) {
            outline_colour();
            glBegin(GL_LINE_LOOP);
            for (const point3& c : corners)
                glVertex3d(c.x, c.y, c.z);
            glEnd();
        }
    }
    glPopMatrix();
}

void outline_canvas::draw_sweep_planes() const
{
    const multi_sweeps* sweeps = res->sweeps->read();
    if (!res->use_partitioning->read() || !sweeps || sweeps->sweeps.empty())
        return;
    const point3 n = point3_unit(sweeps->sweeps.front().direction);
    // Each rectangle reaches 0.75 of the image height to both sides of its segment: 480 rows at
    // 0.05 are 24, so it reaches 18 each way and is 36 long. The first sweep's direction serves
    // for all the planes.
    const double h = res->buf_height->read() * 0.75 * res->yscale->read();
    const point3 reach = point3_scale(h, n);
    glColor4f(0, 0, 1, 0);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    // The points are taken in pairs, one pair per dividing plane; an unpaired last point is
    // ignored.
    for (std::size_t k = 0; k + 1 < sweeps->dividing_segments.size(); k += 2) {
        const point3& a = sweeps->dividing_segments[k];
        const point3& b = sweeps->dividing_segments[k + 1];
        glBegin(GL_LINE_LOOP);
        for (const point3& p : {point3_sub(a, reach), point3_add(a, reach), point3_add(b, reach), point3_sub(b, reach)})
            glVertex3d(p.x, p.y, p.z);
        glEnd();
    }
    glPopMatrix();
}

void outline_canvas::draw_surfaces()
{
    const contour_object* objects = res->object->read();
    if (!objects)
        return;
    struct shown_surface {
        int object;
        float colour[3];
        float opacity;
    };
    std::vector<int> candidates;
    if (res->see_draw->read() != 0)
        for (int i = 0; i < object_count(); ++i)
            candidates.push_back(i);
    if (res->see_draw->read() == 0 || res->see_ssm->read() != 0)
        candidates.push_back(shape_model_object);
    std::vector<shown_surface> shown;
    for (int i : candidates) {
        const surface_interp* surface = res->surface(i)->read();
        if (!surface || objects[i].opacity <= 0)
            continue;
        // Lists are compiled when a surface is about to be shown. A hidden one keeps its flag and
        // is compiled once it becomes visible.
        if (surface_dirty[i]) {
            surface->generate_triangle_lists(surface_lists + i, surface_lists_2 + i);
            surface_dirty[i] = false;
        }
        shown_surface s{i, {}, static_cast<float>(objects[i].opacity)};
        object_colour_fractions(objects[i], s.colour);
        shown.push_back(s);
    }
    // Opaque surfaces come first and the most transparent last; equal opacities keep their
    // candidate order. The translucent pass below relies on this to split the list at a single
    // point.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.opacity > b.opacity; });
    const bool all_opaque = std::all_of(shown.begin(), shown.end(), [](const auto& s) { return s.opacity == 1; });
    glColor4f(0, 0, 0, 0);
    set_material(GL_SPECULAR, 0.35f, 0.35f, 0.35f, 1);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Surfaces need shading, so the colour now drives ambient and diffuse instead of emission.
    // This and the lights, shininess and blending are put back at the end, since the rest of the
    // scene relies on them.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // The emission tracked the colour of the last primitive drawn before (a landmark, a label);
    // a colour set without drawing does not reach the material, so it is cleared here.
    set_material(GL_EMISSION, 0, 0, 0, 1);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    // Markers precede the surfaces, so translucent surfaces blend over them.
    if (res->display_cog->read())
        for (const shown_surface& s : shown)
            draw_centroid_marker(res->surface(s.object)->read()->centroid, s.colour);
    const auto draw = [&](const shown_surface& s) {
        glColor4f(s.colour[0], s.colour[1], s.colour[2], s.opacity);
        glCallList(surface_lists + s.object);
        if (objects[s.object].cap)
            glCallList(surface_lists_2 + s.object);
    };
    glDisable(GL_CULL_FACE);
    if (all_opaque) {
        glDisable(GL_BLEND);
        std::for_each(shown.begin(), shown.end(), draw);
        glEnable(GL_BLEND);
    } else {
        // Translucent surfaces: back faces first, then front faces, instead of sorting triangles.
        const auto translucent = std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.opacity < 1; });
        // For opacities 1, 0.6 and 0.3 the opaque surface is drawn first. With front faces culled,
        // the back faces follow in reverse order, 0.3 then 0.6; with back faces culled, the front
        // faces follow as 0.6 then 0.3.
        std::for_each(shown.begin(), translucent, draw);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        std::for_each(std::make_reverse_iterator(shown.end()), std::make_reverse_iterator(translucent), draw);
        glCullFace(GL_BACK);
        std::for_each(translucent, shown.end(), draw);
        glDisable(GL_CULL_FACE);
    }
    glPopMatrix();
    glColor4f(0, 0, 0, 0);
    set_material(GL_SPECULAR, 0, 0, 0, 0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glBlendFunc(GL_ONE, GL_ZERO);
    // Tracking must leave ambient and diffuse before they are reset below, because a tracked
    // property follows the current colour and not glMaterial.
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    // The colour above went into the diffuse material too; its alpha is every lit primitive's.
    set_material(GL_AMBIENT, 0, 0, 0, 1);
    set_material(GL_DIFFUSE, 0, 0, 0, 1);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    glCullFace(GL_FRONT);
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// A small sphere and cross at a surface's centroid.
void outline_canvas::draw_centroid_marker(const point3& centre, const float colour[3]) const
{
    // The size is asked for at this centre. The sphere has radius argument m, and the cross
    // reaches 5 * m each way along the screen's axes, so it faces the viewer.
    const double m = marker_size(centre);
    glColor4f(colour[0], colour[1], colour[2], 1);
    glPushMatrix();
    glTranslated(centre.x, centre.y, centre.z);
    draw_sphere(m);
    glPopMatrix();
    const point3 across = point3_scale(5 * m, screen_right());
    const point3 upward = point3_scale(5 * m, screen_up());
    glBegin(GL_LINES);
    for (const point3& d : {across, upward}) {
        const point3 a = point3_sub(centre, d), b = point3_add(centre, d);
        glVertex3d(a.x, a.y, a.z);
        glVertex3d(b.x, b.y, b.z);
    }
    glEnd();
}
