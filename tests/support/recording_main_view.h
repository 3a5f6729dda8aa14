/*
 * Provides a main view that stores each request in a public field instead of drawing, so a test
 * drives the window state and then reads the fields: pages as a list in order, flags and texts as
 * their latest values, and the optional fields empty until first set.
 */
#pragma once

#include "app/main_window_state.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qo::test {

// Records what the state asks of its window.
class RecordingView : public IqocaMainView {
public:
    void SelectPage(TMainPage page) override { Pages.push_back(page); }
    void SetNextEnabled(bool enabled) override { NextEnabled = enabled; }
    void SetErrorText(const std::string& text) override { ErrorText = text; }
    void ShowStatusText(const std::string& text, bool startAnimator) override {
        StatusText = text;
        // Only a show asking for the animator turns it on and only a clear asking to stop turns it
        // off, so a show with false keeps a running animator.
        AnimatorRunning = AnimatorRunning || startAnimator;
    }
    void ClearStatusText(bool stopAnimator) override {
        StatusText.clear();
        AnimatorRunning = AnimatorRunning && !stopAnimator;
    }
    void CloseWindow() override { ++CloseRequests; }
    void OpenDocument(const std::string& address) override { OpenedDocuments.push_back(address); }
    // No owner form: callers get null.
    ISessionForm* OwnerForm() override { return nullptr; }
    void SetDeviceCode(const std::string& text) override { DeviceCode = text; }
    void ClearCertificateList() override { CertificateRows.clear(); }
    void AddCertificateRow(const std::string& caption, const std::string& expiry) override {
        // Rows pile up as caption and expiry pairs until the next ClearCertificateList.
        CertificateRows.emplace_back(caption, expiry);
    }
    void SetRenewalButtonsEnabled(bool enabled) override { RenewalButtonsEnabled = enabled; }
    // Cursor changes go to the shared event list rather than a field, so tests can check their
    // order against what they add.
    void SetHourglassCursor(bool hourglass) override { Events.push_back(hourglass ? "hourglass" : "normal cursor"); }

    std::vector<TMainPage> Pages;
    std::optional<bool> NextEnabled;
    std::optional<std::string> ErrorText;
    std::string StatusText;
    bool AnimatorRunning = false;
    int CloseRequests = 0;
    std::vector<std::string> OpenedDocuments;
    std::optional<std::string> DeviceCode;
    std::vector<std::pair<std::string, std::string>> CertificateRows;
    std::optional<bool> RenewalButtonsEnabled;
    // The cursor's changes in their order, and whatever a test adds between them.
    std::vector<std::string> Events;
};

} // namespace qo::test
