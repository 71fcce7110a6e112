// The code that runs the steps of a run. The break key is polled between
// any two steps: a break ends the run with exit code 0 before the next
// step, and nowhere else; but never inside a hand-over, whose steps run as
// one (runHandOver).
#pragma once

#include "console/screens.h"
#include "run/context.h"
#include "run/next.h"

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tolvane::run {

// The poll between two steps. After a break: the keyboard buffer emptied,
// "*Break*" at the cursor, every open file written out and closed (what
// the system refuses is dropped), and on a console the prompt and a key;
// then the end of the run with exit code 0.
std::optional<RunEnd> breakBetweenSteps(Context& ctx);

namespace steps {

template <typename Step>
inline constexpr bool isScreen = std::is_same_v<std::remove_cvref_t<Step>, console::Screen>;

// Whether a step always ends the run: it gives a RunEnd.
template <typename Step> constexpr bool endsTheRun() {
    if constexpr (isScreen<Step>)
        return false;
    else
        return std::is_same_v<std::invoke_result_t<Step&>, RunEnd>;
}

// One step after the poll: a callable that gives Next or RunEnd, or
// nothing when it always goes on; or a screen, each of whose steps is a
// step of the run.
template <typename Step> Next runOne(Context& ctx, Step& step) {
    if constexpr (isScreen<Step>) {
        for (const console::ScreenStep& part : step) {
            auto showPart = [&] { console::show(ctx.console, part); };
            if (const Next next = runOne(ctx, showPart); !next.goesOn()) return next;
        }
        return goOn;
    } else {
        if (const std::optional<RunEnd> broken = breakBetweenSteps(ctx)) return *broken;
        if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
            step();
            return goOn;
        } else {
            return Next(step());
        }
    }
}

} // namespace steps

// Runs the steps in order until one ends the run, and gives how the run
// goes on.
template <typename... Steps> Next runSteps(Context& ctx, Steps&&... steps) {
    static_assert(sizeof...(Steps) > 0);
    Next next;
    (void)((next = steps::runOne(ctx, steps)).goesOn() && ...);
    return next;
}

// The same for steps whose last one always ends the run: they give its
// RunEnd (or that of an earlier step, or of a break between them).
template <typename... Steps> RunEnd runToEnd(Context& ctx, Steps&&... steps) {
    static_assert(sizeof...(Steps) > 0);
    using Last = std::tuple_element_t<sizeof...(Steps) - 1, std::tuple<Steps...>>;
    static_assert(steps::endsTheRun<Last>(), "the last step must end the run");
    return runSteps(ctx, std::forward<Steps>(steps)...).end();
}

// Runs steps that are one hand-over, such as a sending's end and its
// account: no break comes between them (a failure still may, and ends the
// run where it is raised). A break noted meanwhile, in a step's nested
// steps too, stays noted and takes effect at the first poll after the
// hand-over. Gives how the run goes on.
template <typename... Steps> Next runHandOver(Context& ctx, Steps&&... steps) {
    struct Under {
        explicit Under(Context& c) : ctx(c) { ++ctx.handOvers; }
        ~Under() { --ctx.handOvers; }
        Under(const Under&) = delete;
        Under& operator=(const Under&) = delete;
        Context& ctx;
    } under(ctx);
    return runSteps(ctx, std::forward<Steps>(steps)...);
}

} // namespace tolvane::run
