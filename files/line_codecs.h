#pragma once
// Fills the line-codec slots that the resource record hooks on the resources of the
// special lines of data and template files. The application calls this once at start-up.
void install_line_codecs();
