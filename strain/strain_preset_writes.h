#pragma once
// The Strain page's presets: thirty-seven strain settings written at once, the sub-sample and
// skip counts derived from the current probe's sampling block.
enum class strain_page_preset { fast = 0, standard = 1, fine = 2 };

// Writes the preset's settings (uncommitted) and RES_STRAIN_HALF_CYCLES. Writes nothing and
// returns false without a probe definition; warns, too, when the probe's frequencies or the
// pixel size give no counts.
bool write_strain_preset(strain_page_preset preset);
