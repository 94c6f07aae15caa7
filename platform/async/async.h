#pragma once

// The asynchronous toolkit: the one set of rules for coroutines in this code base.
//
// - A task nobody waits for goes through `spawn` (spawn.h); its failure reaches the failure sink, which the
//   application points at its logger. Nothing escapes a detached task. scripts/test fails on a task started
//   any other way without being awaited.
// - A coroutine that runs on an object follows the lifetime rule of lifetime.h: a token taken before the
// first
//   wait, checked after every wait that can outlive the object.
// - A wait with a limit is `withTimeLimit` (time_limit.h); one outcome shared by many waiters is a
//   `Completion` (completion.h); one run shared by concurrent callers is a `SharedOperation`
//   (shared_operation.h); several tasks awaited together is `whenAll` (when_all.h).
// - Owners settle what they started when destroyed: pending Completions fail with the owner's own error kind,
//   and tasks run for callers go through `RunningTasks` (running_tasks.h), so no waiter waits forever; late
//   results are dropped with a debug line.
//
// GCC 12 coroutine rules (its code generation for coroutines has faults that this code base has met: a
// temporary in a co_await expression destroyed twice, a resumed frame already dead after a co_await inside an
// if-condition, lambda temporaries passed by value to a coroutine copied wrongly):
// - compute every argument of an awaited call into a named local before the co_await;
// - co_await only in a plain statement (`auto x = co_await t;` or `co_await t;`), never inside a condition,
//   a loop header or a larger expression;
// - pass callables to coroutines as named std::function locals, not as lambda temporaries.
// QCoro 0.8 rule: `co_return x;` with a non-const lvalue `x` moves from it, so co_return a value that must
// survive (a member, a shared result) through a const reference.

#include "platform/async/async_log.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/async/running_tasks.h"
#include "platform/async/shared_operation.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/async/when_all.h"
