#pragma once

#include "progress.h"

namespace varunda {

// One stage of a larger work: what the stage counts on its own scale (rows, bytes) moves the
// larger work's bar over `units` of it, its parts show as the larger work's, and "Cancelar"
// on the larger work stops the stage. The stage never calls finish(): the larger work does.
class ProgressShare final : public Progress {
public:
    ProgressShare(Progress& whole, qint64 units) : whole_(whole), units_(units) {}
    // The stage is through: the rest of its share counts as done.
    void close();

protected:
    bool update() override;

private:
    Progress& whole_;
    qint64 units_;
    qint64 told_ = 0;
    QString partTold_;
};

} // namespace varunda
