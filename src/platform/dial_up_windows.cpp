// The remote access service of Windows behind RasApi.

#include "platform/internal/dial_up_ras.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <ras.h>
#include <raserror.h>

static_assert(kRasConnected == RASCS_Connected);

namespace {

// Connections may come up between the call that sizes the list and the one that fills it.
constexpr int kListAttempts = 3;
// After a hang-up the service needs up to about 3 s before the port is free again; a
// process that leaves sooner can leave the port half-open.
constexpr DWORD kReleasePollMs = 50;
constexpr int kReleasePolls = 60;

HRASCONN toHandle(RasHandle handle) {
    return reinterpret_cast<HRASCONN>(handle);
}

RasHandle fromHandle(HRASCONN handle) {
    return reinterpret_cast<RasHandle>(handle);
}

// Dialling returns at once only when given a notifier; the progress is read through the
// connection's status instead.
void WINAPI ignoreProgress(UINT, RASCONNSTATE, DWORD) {}

// Fills a fixed text field of the service's structures; false when the text does not fit.
template <std::size_t Size> bool copyInto(WCHAR (&field)[Size], const QString& text) {
    const auto length = static_cast<std::size_t>(text.size());
    if (length >= Size)
        return false;
    text.toWCharArray(field);
    field[length] = L'\0';
    return true;
}

class WindowsRasApi final : public RasApi {
public:
    // The parameters hold the password, or the service's token for the saved one.
    ~WindowsRasApi() override { SecureZeroMemory(&params_, sizeof params_); }

    std::vector<RasConnection> connections() const override {
        std::vector<RASCONNW> buffer(1);
        for (int attempt = 0; attempt < kListAttempts; ++attempt) {
            buffer.front().dwSize = sizeof(RASCONNW);
            DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(RASCONNW));
            DWORD count = 0;
            const DWORD result = RasEnumConnectionsW(buffer.data(), &bytes, &count);
            if (result == ERROR_BUFFER_TOO_SMALL) {
                buffer.resize((bytes + sizeof(RASCONNW) - 1) / sizeof(RASCONNW));
                continue;
            }
            if (result != ERROR_SUCCESS)
                return {};
            std::vector<RasConnection> list;
            for (DWORD i = 0; i < count; ++i)
                list.push_back({fromHandle(buffer[i].hrasconn),
                                QString::fromWCharArray(buffer[i].szEntryName)});
            return list;
        }
        return {};
    }

    RasStatus status(RasHandle connection) const override {
        RASCONNSTATUSW status{};
        status.dwSize = sizeof status;
        const DWORD result = RasGetConnectStatusW(toHandle(connection), &status);
        if (result != ERROR_SUCCESS)
            return {result, 0, 0};
        return {ERROR_SUCCESS, static_cast<uint32_t>(status.rasconnstate), status.dwError};
    }

    RasDialStart dial(const QString& entry,
                      const std::optional<RasCredentials>& credentials) override {
        SecureZeroMemory(&params_, sizeof params_);
        params_.dwSize = sizeof params_;
        if (!copyInto(params_.szEntryName, entry))
            return {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, 0};
        if (credentials) {
            if (!copyInto(params_.szUserName, credentials->user) ||
                !copyInto(params_.szPassword, credentials->password))
                return {ERROR_INVALID_PARAMETER, 0};
        } else {
            BOOL passwordSaved = FALSE;
            const DWORD read = RasGetEntryDialParamsW(nullptr, &params_, &passwordSaved);
            if (read != ERROR_SUCCESS)
                return {read, 0};
        }
        const RASDIALFUNC notifier = ignoreProgress;
        HRASCONN handle = nullptr;
        const DWORD result =
            RasDialW(nullptr, nullptr, &params_, 0, reinterpret_cast<LPVOID>(notifier), &handle);
        return {result, fromHandle(handle)};
    }

    void hangUp(RasHandle connection) override {
        const HRASCONN handle = toHandle(connection);
        if (RasHangUpW(handle) != ERROR_SUCCESS)
            return;
        for (int poll = 0; poll < kReleasePolls; ++poll) {
            RASCONNSTATUSW status{};
            status.dwSize = sizeof status;
            if (RasGetConnectStatusW(handle, &status) == ERROR_INVALID_HANDLE)
                return;
            Sleep(kReleasePollMs);
        }
    }

private:
    // Kept for as long as the dial may run: the service does not promise to copy them
    // when dialling starts.
    RASDIALPARAMSW params_{};
};

} // namespace

std::unique_ptr<RasApi> makeWindowsRasApi() {
    return std::make_unique<WindowsRasApi>();
}

#endif
