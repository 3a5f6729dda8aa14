#include "support/fake_ui_port.h"

namespace qo::test {

FakeUiPort::FakeUiPort() : previous_(SetUiPort(this)) {}

FakeUiPort::~FakeUiPort() {
    SetUiPort(previous_);
}

void FakeUiPort::AnswerMsgDialog(int modalResult, bool tickNotShowAgain) {
    msgDialogAnswers_.push_back({modalResult, tickNotShowAgain});
}

void FakeUiPort::AnswerListLockUp(std::optional<std::string> value) {
    listLockUpAnswers_.push_back(std::move(value));
}

void FakeUiPort::AnswerAccessData(std::optional<std::pair<std::string, std::string>> userAndPassword) {
    accessDataAnswers_.push_back(std::move(userAndPassword));
}

void FakeUiPort::AnswerSelectCardReader(std::optional<SelectCardReaderAnswer> answer) {
    cardReaderAnswers_.push_back(std::move(answer));
}

MsgDialogAnswer FakeUiPort::ShowMsgDialog(const MsgDialogRequest& request) {
    MsgDialogs.push_back(request);
    if (WhileMsgDialogOpen) {
        WhileMsgDialogOpen(request);
    }
    if (msgDialogAnswers_.empty()) {
        return DefaultMsgDialogAnswer;
    }
    const MsgDialogAnswer answer = msgDialogAnswers_.front();
    msgDialogAnswers_.pop_front();
    return answer;
}

void FakeUiPort::ShowMsgListDialog(const MsgListDialogRequest& request) {
    MsgListDialogs.push_back(request);
}

bool FakeUiPort::ShowListLockUp(const ListLockUpRequest& request, std::string& value) {
    ListLockUps.push_back(request);
    if (listLockUpAnswers_.empty()) {
        return false;
    }
    std::optional<std::string> answer = std::move(listLockUpAnswers_.front());
    listLockUpAnswers_.pop_front();
    if (!answer) {
        return false;
    }
    value = std::move(*answer);
    return true;
}

bool FakeUiPort::EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) {
    AccessDataRequests.push_back(request);
    AccessDataShown.emplace_back(user, password);
    if (accessDataAnswers_.empty()) {
        return false;
    }
    std::optional<std::pair<std::string, std::string>> answer = std::move(accessDataAnswers_.front());
    accessDataAnswers_.pop_front();
    if (!answer) {
        return false;
    }
    user = std::move(answer->first);
    password = std::move(answer->second);
    return true;
}

SelectCardReaderAnswer FakeUiPort::SelectCardReader(const SelectCardReaderRequest& request) {
    CardReaderRequests.push_back(request);
    if (cardReaderAnswers_.empty() || !cardReaderAnswers_.front()) {
        if (!cardReaderAnswers_.empty()) {
            cardReaderAnswers_.pop_front();
        }
        return {};
    }
    const SelectCardReaderAnswer answer = *cardReaderAnswers_.front();
    cardReaderAnswers_.pop_front();
    return answer;
}

void FakeUiPort::ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) {
    if (!ProgressExists) {
        ProgressExists = true;
        ProgressSession = &session;
    }
    if (centre) {
        ++ProgressCentred;
    }
    ProgressText = text;
    ProgressVisible = true;
}

void FakeUiPort::CloseProgressWindow() {
    ProgressVisible = false;
}

void FakeUiPort::HideProgressWindow() {
    ProgressExists = false;
    ProgressVisible = false;
    ProgressSession = nullptr;
    ProgressText.clear();
}

} // namespace qo::test
