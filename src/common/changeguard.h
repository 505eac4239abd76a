#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDialog;

namespace varunda {

// Keeps a window from throwing typed work away unasked. Esc, a "Fechar" that closes the
// window and the window's own close ask "Descartar as alterações?" ("Não" the default) when
// a field differs from what it held when the window opened or was last marked unchanged;
// "Não" leaves the window open as it is, "Sim" closes it with nothing stored. A window
// whose fields are as they were closes at once.
//
// The fields are every line, combo, spin, check and radio box and text box of the window,
// read when asked: a window needs no list of its own, only to mark what it stored, loaded
// or cleared as unchanged.
class ChangeGuard final : public QObject {
    Q_OBJECT
public:
    static inline const QString Question = QStringLiteral("Descartar as alterações?");

    // Watches the window; what its fields hold when it is first shown counts as unchanged.
    explicit ChangeGuard(QDialog* window);

    // What the fields hold now counts as unchanged: after a save, a load or a clear.
    void markUnchanged();
    bool changed() const;
    // True when the window may close: nothing changed, or the operator answered "Sim".
    bool mayClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList fields() const;

    QDialog* window_;
    QStringList unchanged_;
    bool shown_ = false;
    bool asking_ = false;
};

} // namespace varunda
