#pragma once
// A database failure the job cannot handle itself, shown as the runtime's error box shows
// it: number and description, under the program's title.

#include "platform/platform.h"

void ShowFailure(Platform& p, const DbError& error);
