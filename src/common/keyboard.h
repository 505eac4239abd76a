#pragma once

namespace varunda {

// Enter on a focused push button presses it, as operators used to Windows expect; Qt's own
// buttons only take Space. Fields, grids and multi-line text keep their Enter. Installed
// once on the application; calling it again changes nothing.
void installEnterPressesButton();

// Qt's own texts (standard buttons, a field's right-click menu, the print and file dialogs)
// in Brazilian Portuguese, from Qt's translations folder or a "translations" folder beside
// the program. False when no catalogue was found; the program then runs with Qt's English.
bool loadToolkitTranslations();

} // namespace varunda
