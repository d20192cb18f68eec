/*
 * Makes a dialog under test from an assembly's parts, so a test names just the dialog type and
 * leaves the constructor arguments to this place. madeOn() is specialized for each dialog type,
 * and the caller owns what it returns. The lambdas handed over capture the assembly by reference,
 * so the assembly has to outlive the dialog.
 */
#pragma once

#include "app/Assembly.h"
#include "ui/AboutBox.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/OtherCommandDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/ToleranceDialog.h"

#include <memory>

// Each dialog made on the assembly's parts, the ones the main window's openers hand it.
namespace UiFixture {

// Declared without a body: a dialog type with no specialization below compiles but fails to link.
template <class Dialog>
std::unique_ptr<Dialog> madeOn(Assembly &e, QWidget *parent = nullptr);

template <>
inline std::unique_ptr<AboutBox> madeOn(Assembly &e, QWidget *parent)
{
    return std::make_unique<AboutBox>(e.dialogs(), parent);
}

template <>
inline std::unique_ptr<AnnounceDialog> madeOn(Assembly &e, QWidget *parent)
{
    // The running state goes in as a callback, so a test may still change it after the dialog is
    // made.
    return std::make_unique<AnnounceDialog>(e.settings(), e.listEditing(), e.announcer(), e.dialogs(),
                                            [&e] { return e.operation().running(); }, parent);
}

template <>
inline std::unique_ptr<FileEditorDialog> madeOn(Assembly &e, QWidget *parent)
{
    return std::make_unique<FileEditorDialog>(e.listEditing(), e.banExpiry(), parent);
}

template <>
inline std::unique_ptr<OtherCommandDialog> madeOn(Assembly &e, QWidget *parent)
{
    return std::make_unique<OtherCommandDialog>(
        e.console(), OtherCommandDialog::Cycle{[&e] { return e.operation().running(); }, [&e] { e.operation().cmdStart_Click(); }},
        parent);
}

template <>
inline std::unique_ptr<SettingsDialog> madeOn(Assembly &e, QWidget *parent)
{
    return std::make_unique<SettingsDialog>(e.settings(), e.serverLog(), e.dialogs(), parent);
}

template <>
inline std::unique_ptr<ToleranceDialog> madeOn(Assembly &e, QWidget *parent)
{
    return std::make_unique<ToleranceDialog>(
        e.settings(), e.dialogs(), [&e](int ms) { e.check().setCheckInterval(ms); }, e.listEditing(), e.banExpiry(),
        parent);
}

} // namespace UiFixture
