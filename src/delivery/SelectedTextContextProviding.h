#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace rezuror {

class AppContextAtSpiReading;

class SelectedTextContextProviding {
public:
    virtual ~SelectedTextContextProviding();
    // The selection of the focused text control, read on the caller's thread without a
    // deadline; none for any other element.
    virtual std::optional<QString> currentSelectedText() = 0;
};

class SystemSelectedTextContextProvider : public SelectedTextContextProviding {
public:
    explicit SystemSelectedTextContextProvider(std::shared_ptr<AppContextAtSpiReading> atSpiReader);
    std::optional<QString> currentSelectedText() override;

private:
    std::shared_ptr<AppContextAtSpiReading> atSpiReader_;
};

} // namespace rezuror
