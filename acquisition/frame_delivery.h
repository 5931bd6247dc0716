#pragma once
// Which of its due frames an image source hands over.
//
// While recording every frame is data: each one is handed over, in order, however late the
// GUI thread comes for it. While only viewing, a source may pass over frames that are long
// due, so that the live display keeps up with the probe rather than replaying the past.
enum class frame_delivery {
    keep_current,  // only viewing
    every_frame,   // recording
};
