// The guard around every user command.
#include "src/services/CommandGuard.h"

#include <exception>
#include <new>

#include "src/platform/Errors.h"
#include "src/services/UserInterface.h"

namespace marvek {

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const EDatabaseProblem& problem) {
        UserInterface().ShowInformationBox("", problem.what(), problem.HelpContext());
    } catch (const EInternalError& error) {
        UserInterface().ShowError(error.what());
    } catch (const EMarvekError& failure) {
        UserInterface().ShowMessage(failure.what());
    } catch (const std::bad_alloc&) {
        // Running out of memory gets a fixed message instead of the library's what() text.
        UserInterface().ShowError("Out of memory.");
    } catch (const std::exception& error) {
        UserInterface().ShowError(error.what());
    }
    // Reached only after a handler has shown the exception.
    return false;
}

} // namespace marvek
