#pragma once

#include "session.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace varunda {

// What the login needs of the main window. The login creates it (its load runs then),
// applies the operator's rights and the key caption, closes itself and shows it.
class DeskWindow {
public:
    virtual ~DeskWindow() = default;
    // Enables or disables the toolbar positions and the order desk controls.
    virtual void applyRights(const AccessRights& rights) = 0;
    // "Fone:" or "Número:" beside the customer key field.
    virtual void setKeyCaption(const QString& caption) = 0;
    // Shows the window as the ordinary, non-modal window of the run.
    virtual void showDesk() = 0;
};

// Builds the main window; the login calls it once, after a successful login.
using DeskFactory = std::function<DeskWindow*()>;

} // namespace varunda
