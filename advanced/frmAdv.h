#pragma once
// The advanced settings window: one track's pauses, output switching, fade mode and volume.

#include <QWidget>

class frmMain;

class frmAdv : public QWidget {
    Q_OBJECT
public:
    // The one instance: created on first use, re-prepared while open, discarded when closed.
    static frmAdv* instance();
    static void showFor(frmMain& main, const QString& curFile, bool bCard);
    static void closeInstance(); // closes without storing

    void InitForm(const QString& curFile, bool bCard);

private:
    explicit frmAdv(frmMain& main);
    frmMain& m_main;
    bool m_bCard = false;
};
