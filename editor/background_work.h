#pragma once
// Long work of the backup windows on a thread of its own: a progress bar the window thread
// updates from what the work reports, and a flag Cancel raises.

#include "backup/backup_file.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

class QProgressBar;

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QProgressBar* bar, QObject* parent = nullptr);
    ~BackgroundWork() override; // cancels and waits: the work holds pointers into its window

    // Hooks for the work: progress lands in the bar, cancel() stops it.
    backup::WorkHooks hooks();
    // Runs work on a thread of its own; done runs on the window's thread with its result.
    template <typename T, typename Work, typename Done> void run(Work work, Done done) {
        m_cancel = false;
        m_done = 0;
        m_total = 0;
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcher<T>::finished, this, [this, watcher, done] {
            m_running = false;
            m_timer.stop();
            showProgress();
            const T result = watcher->result();
            watcher->deleteLater();
            done(result);
        });
        m_running = true;
        m_timer.start();
        m_wait = [watcher] { watcher->waitForFinished(); };
        watcher->setFuture(QtConcurrent::run(std::move(work)));
    }
    bool isRunning() const { return m_running; }
    void cancel() { m_cancel = true; }
    bool cancelled() const { return m_cancel; }

private:
    void showProgress();
    QProgressBar* m_bar;
    QTimer m_timer;
    std::atomic_bool m_cancel{false};
    std::atomic<qint64> m_done{0}, m_total{0};
    bool m_running = false;
    std::function<void()> m_wait;
};
