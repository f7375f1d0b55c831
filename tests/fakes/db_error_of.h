#pragma once
// The database failure a call throws, or an empty one (number 0) when it throws none.

#include "platform/database.h"

template <class Call> DbError errorOf(Call call) {
    try {
        call();
    } catch (const DbError& e) {
        return e;
    }
    return {};
}
