/*
 * Sits between a worker thread and the window thread. The work stores done and total in atomics
 * through hooks(), and a 100 ms timer copies them into the bar. The destructor raises cancel and
 * waits for running work.
 */
#include "editor/background_work.h"

#include <QProgressBar>

BackgroundWork::BackgroundWork(QProgressBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &BackgroundWork::showProgress);
}

BackgroundWork::~BackgroundWork() {
    m_cancel = true;
    if (m_running && m_wait)
        m_wait();
}

backup::WorkHooks BackgroundWork::hooks() {
    backup::WorkHooks hooks;
    hooks.cancel = &m_cancel;
    hooks.progress = [this](qint64 done, qint64 total) {
        m_done = done;
        m_total = total;
    };
    return hooks;
}

void BackgroundWork::showProgress() {
    const qint64 total = m_total, done = m_done;
    m_bar->setRange(0, 1000);
    // The bar has 1000 steps and is capped at full: done 3 of total 8 gives 375, and a total of 0
    // gives 0.
    m_bar->setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
}
