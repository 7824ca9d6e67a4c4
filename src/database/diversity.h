// Diversity figures of one relevé (class DIVERSITY): richness, Shannon's H', evenness and
// Simpson's index of diversity over the species' shares of the summed cover.
#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "database/tindicator.h"

namespace database
{

// {richness, Shannon H', evenness, Simpson} over one cover per species; {0, 0, 0, 0} without
// species, and evenness 0 for a single species (ln 1 = 0).
std::array<double, 4> diversityIndices(std::span<const double> covers);

// The relevé's species with their covers: each row at least 1 %, the rows of one species
// (other layers) combined as in combineCover.
std::vector<std::pair<int, double>> speciesCovers(std::span<const SpeciesRow> rows, core::TCOVER &cover);

class DIVERSITY
{
  public:
    std::vector<std::pair<int, double>> aReleve; // {species number, proportion}
    std::array<double, 4> aIndices{};            // richness, Shannon, evenness, Simpson

    DIVERSITY() = default; // New

    // The relevé "hab" stands on; {0, 0, 0, 0} without species rows. nullopt (logged) when
    // its cover scale is not loaded.
    std::optional<std::array<double, 4>> Calculate();
    // True when the relevé has species; fills aReleve. False without species or scale
    // (`unknownScale` set for the latter).
    bool Collect(bool *unknownScale = nullptr);
    double Shannon() const;
    double Evenness() const;
    double Simpson() const;

  private:
    // Kept from one relevé to the next: the scale's classes are read again only when it changes.
    core::TCOVER cover_;
};

} // namespace database
