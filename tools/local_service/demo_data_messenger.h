#pragma once

#include "http_message.h"

#include <string>

namespace ls::demo {

/// The messenger id of the demo agent in the first project (the sign-in answer's "veskId").
inline constexpr const char *kManagerId = "vesk-agent-7";
/// Another manager of the project, to whom dialogues can be transferred.
inline constexpr const char *kOtherManagerId = "vesk-5003";
/// The dialogue with a long history (several pages of 25, media among them).
inline constexpr const char *kLongDialogId = "d-1001";

/// The agent's open dialogues, in the service's order (oldest activity first).
Json openedDialogs();
/// Whether a dialogue id belongs to the demo data.
bool isDialog(const std::string &dialogId);
/// The whole history of a dialogue, oldest first (system messages included).
Json dialogHistory(const std::string &dialogId);
/// The client data that heads a history answer ("client", "fio", "phone", "smsNumber", "needIntroduce").
Json dialogHead(const std::string &dialogId);
/// The project's answer templates.
Json templates();
/// The project's SMS numbers and integrations (messenger and SMS providers).
Json smsNumbers();
Json integrations();

} // namespace ls::demo
