#pragma once

#include <QIcon>

namespace varunda {

// Images of the main window's toolbar buttons, positions 1..8 and 9 for the deliveries board, drawn at run
// time so that the program needs no image files next to it.
QIcon toolbarIcon(int position);

} // namespace varunda
