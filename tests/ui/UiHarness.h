#pragma once

#include "app/DAppCore.h"
#include "app/DAppState.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "tasks/DManagerActiveTaskList.h"
#include "ui/CMainFrame.h"
#include "ui/COrvandelView.h"
#include "ui/CPreferencesCommands.h"
#include "ui/DDesktop.h"
#include "ui/DVendorPages.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// Answers the program's questions to the desktop the way a test wants, and keeps what it was
// asked to show or open.
class StubDesktop : public DDesktop {
public:
    std::optional<SaveChoice> saveChoice;
    // Answers to the save dialogs after the first, in turn (then none: cancelled).
    QList<std::optional<SaveChoice>> laterChoices;
    QStringList errors;
    QStringList questions;
    QList<bool> answers;  // given in turn; yes when none is left
    QStringList opened;
    int abouts = 0;
    QString aboutTitle;
    QString aboutText;
    QString openFile;
    std::optional<QColor> colour;

    std::optional<SaveChoice> chooseSaveFile(QWidget*, const QString&, const QString&,
                                             const QStringList&, const QString&) override {
        const std::optional<SaveChoice> choice = saveChoice;
        saveChoice = laterChoices.isEmpty() ? std::nullopt : laterChoices.takeFirst();
        return choice;
    }
    bool ask(QWidget*, const QString&, const QString& text) override {
        questions.append(text);
        return answers.isEmpty() || answers.takeFirst();
    }
    QString chooseOpenFile(QWidget*, const QString&, const QStringList&, const QString&) override {
        return openFile;
    }
    std::optional<QColor> chooseColour(QWidget*, const QColor&) override { return colour; }
    void showError(QWidget*, const QString& title, const QString& text) override {
        errors.append(title + QStringLiteral(": ") + text);
    }
    void showAbout(QWidget*, const QString& title, const QString& text) override {
        ++abouts;
        aboutTitle = title;
        aboutText = text;
    }
    void openAddress(const QString& address) override { opened.append(address); }
};

// The desktop program's objects as main() builds them, over a temporary data folder and a
// settings tree in memory.
class UiHarness {
public:
    static void ensureApplication();

    // prepare may put settings in place before the objects are built.
    explicit UiHarness(const std::function<void(DSettingsStore&)>& prepare = {});
    ~UiHarness();

    // Builds (or rebuilds, keeping the database and settings) the manager, the state and the
    // window.
    void open();
    void close();

    QTemporaryDir dir;
    DSettingsStore settings;
    StubDesktop desktop;
    // The core, wired as the desktop program wires it, and its parts.
    std::unique_ptr<DAppCore> core;
    DDatabase* db = nullptr;
    DManagerActiveTaskList* manager = nullptr;
    DAppState* state = nullptr;
    std::unique_ptr<DVendorPages> vendor;
    std::unique_ptr<CMainFrame> frame;
    CPreferencesCommands* preferences = nullptr;  // owned by the frame
    COrvandelView* view = nullptr;
};
