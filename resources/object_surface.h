#pragma once
// Dropping the surface an object's contours were made into, once they or their frames change.

// Points object record index's surface resource to none and commits, then frees the surface,
// so that nothing can reach a freed surface through the resource.
void drop_object_surface(int object_index);
