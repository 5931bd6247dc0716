#pragma once
// The arrows of a notebook's tab row step over the pages the program refuses.
//
// The toolkit's arrows select the page next to the shown one; a page that is refused (disabled,
// as the RF page without RF data) is selected, refused, and the shown page comes back, so the
// arrow never gets past it and the pages after it are out of reach. Here a press on an arrow
// selects the nearest page in its direction that is not refused. Ctrl+PgDn and Ctrl+PgUp do the
// same for the notebook that holds the focus, whichever of its controls has it.
class wxNotebook;

void let_tab_arrows_pass_refused_pages(wxNotebook* notebook);
