#pragma once
// Gives the review canvas its contour tools: the Draw tool's gestures, the mask outline of
// the Select tool, with the split and merge questions asked in modal boxes over the main frame.
class review_canvas;

void install_review_contour_tools(review_canvas& canvas);
