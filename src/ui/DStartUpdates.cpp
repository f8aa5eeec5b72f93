#include "DStartUpdates.h"

#include "CListDomains.h"
#include "CProgressDlg.h"
#include "app/DAppCore.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "online/DFirstStart.h"
#include "online/DProgramUpdate.h"
#include "online/DUpdateManager.h"
#include "online/DUpdateProgress.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The list updates' progress shown by the progress dialog.
class DialogProgress : public DUpdateProgress {
public:
    explicit DialogProgress(CProgressDlg& dialog) : m_dialog(dialog) {}
    void Show() override { m_dialog.Show(); }
    void SetRange(quint32 max, const QString& caption) override { m_dialog.SetRange(max, caption); }
    void SetStep(const QString& text, quint32 position) override {
        m_dialog.SetStep(text, position);
    }
    bool isCancelled() const override { return m_dialog.isCancelled(); }

private:
    CProgressDlg& m_dialog;
};

}  // namespace

DStartUpdates::DStartUpdates(QWidget* window, DAppCore& core)
    : m_window(window),
      m_core(core),
      m_dataDir(core.paths().dataDir),
      m_shipped(DFirstStart::shippedFolder()),
      m_settings(core.settings()) {}

bool DStartUpdates::run() {
    QDir().mkpath(m_dataDir);
    // Held from before the check until the list updates are done; a second instance skips the
    // check but still applies the update files.
    QLockFile lock(m_dataDir + u"/Orvandel_UpdateManager.lock"_s);
    const bool checking = lock.tryLock(0);
    // The files already here (the shipped first-start files among them) need no network: they
    // are applied first, so a slow or silent update service never holds them back.
    applyListUpdates();
    bool restarted = false;
    if (checking) {
        DProgramUpdate::Environment env = DProgramUpdate::defaults(m_dataDir);
        env.timeoutMs =
            static_cast<int>(settingDecl(u"Options", u"QueryTimeout").readDword(m_settings) * 1000);
        env.ask = [](const QString& id) {
            QMessageBox box(QMessageBox::Question, u"Update"_s,
                            u"New version of Orvandel extension (%1) is available.\r\nDo you want "
                            u"to download and install it?"_s.arg(id),
                            QMessageBox::Yes | QMessageBox::No);
            box.setObjectName(u"updateQuestion"_s);
            return box.exec() == QMessageBox::Yes;
        };
        env.tell = [this](const QString& kept) {
            QMessageBox::information(
                m_window, u"Update"_s,
                u"The new version was downloaded and its signature checked, but the program "
                u"folder cannot be written. Install it from:\n%1"_s.arg(kept));
        };
        restarted = DProgramUpdate(m_settings, env).run();
    }
    // What the check brought into the update folder.
    if (!restarted)
        applyListUpdates();
    return restarted;
}

void DStartUpdates::applyListUpdates() {
    DFirstStart firstStart(m_dataDir, m_shipped);
    firstStart.stage();
    if (!m_core.manager().proxies() || !m_core.manager().zones())
        return;
    const std::unique_ptr<DUpdateManager> made = m_core.makeUpdateManager();
    DUpdateManager& updates = *made;
    QList<DUpdateFileReport> reports{updates.applyProxyFile()};
    // The first start counts as done only when every file's transaction committed.
    const auto markIfComplete = [&] {
        for (const DUpdateFileReport& r : reports) {
            if (r.failed || r.cancelled)
                return;
        }
        firstStart.markApplied();
    };
    if (!updates.hasListFiles()) {
        markIfComplete();
        return;
    }
    CProgressDlg dialog(
        [&updates, &reports](CProgressDlg& progress) {
            DialogProgress shown(progress);
            reports.append(updates.applyListFiles(shown));
        },
        u"Initializing..."_s, m_window);
    dialog.setHiddenStart(true);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    dialog.exec();
    markIfComplete();
    if (updates.reloadZones() && m_window) {
        if (auto* zones = m_window->findChild<CListDomains*>())
            zones->fill();
    }
}
