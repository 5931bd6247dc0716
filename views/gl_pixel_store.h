#pragma once
// The unpack storage that the views' images and glyphs are laid out for: bytes as they are,
// rows packed without padding.
void set_plain_unpack_store();
