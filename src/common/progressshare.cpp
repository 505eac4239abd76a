#include "progressshare.h"

namespace varunda {

void ProgressShare::close() {
    if (told_ < units_)
        whole_.advance(units_ - told_);
    told_ = units_;
}

bool ProgressShare::update() {
    if (!partName().isEmpty() && partName() != partTold_) {
        partTold_ = partName();
        whole_.part(partTold_, 0);
    }
    // A stage begun again (a retried transaction) does not take back what the bar showed.
    const qint64 now = units_ * percent() / 100;
    if (now > told_) {
        whole_.advance(now - told_);
        told_ = now;
    } else {
        // Lets the larger work answer its window and its "Cancelar".
        whole_.check();
    }
    return true;
}

} // namespace varunda
