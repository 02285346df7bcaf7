#pragma once
// Our own main and advanced settings windows, filled with a small sample card, for the
// screenshots in the help pictures and the README.

#include "tools/helpgen/paint_kit.h"

#include <QTemporaryDir>

#include <memory>

class frmMain;
class frmRehearse;

namespace helpgen {

class SampleWindows {
public:
    // compact: the main window at its smallest comfortable size, so a scaled shot stays legible.
    explicit SampleWindows(bool compact);
    ~SampleWindows();
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }

    Shot mainShot();
    Shot advShot();
    // The rehearsal window part way into the sample show, held at the entry's own pause.
    Shot rehearseShot();
    QWidget* mainWindow() const;
    QWidget* advWindow() const;

    // The advanced string the advanced window shows.
    static QString sampleAdvString();

private:
    void fillCard();
    void fillMainWindow();
    void seedLengths(); // made-up scans: the sample files hold no music

    QTemporaryDir m_card;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<frmRehearse> m_rehearse;
    bool m_valid = false;
    QString m_error;
};

} // namespace helpgen
