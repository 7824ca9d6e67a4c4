// The similarity against R's vegan: the covers of random relevés go out as rows of
// {relevé, species, layer, percentage}; R combines the layers itself (1 - prod(1 - q)),
// takes 2 log(p + 1) or presence, and designdist(x, "(A+B-2*J)/(A+B-J)", terms =
// "quadratic") is 1 - S for every pair.
#include "compare_env.h"
#include "support/command_output.h"

#include "analysis/compare_engine.h"
#include "core/cover.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

using analysis::SpeciesRow;

namespace
{

// With quadratic terms A and B are the sums of squares and J the sum of products, so 1 - d = J /
// (A + B - J), which is S. For A = B = 3 and J = 2 both d and S are 0.5. Layers of 38 and 18
// percent combine to 100 * (1 - 0.62 * 0.82) = 49.16. Only pairs with i < j are printed, as two
// relevé numbers and d.
const char *kScript = R"R(
suppressMessages(library(vegan))
args <- commandArgs(trailingOnly = TRUE)
rows <- read.csv(args[1])
method <- as.integer(args[2]); layers <- as.integer(args[3])
rows$item <- if (layers == 1) rows$species * 100 + rows$layer else rows$species
agg <- aggregate(perc ~ releve + item, data = rows, FUN = function(q) 100 * (1 - prod(1 - q / 100)))
agg$value <- if (method == 1) 2 * log(agg$perc + 1) else 1
x <- xtabs(value ~ releve + item, data = agg)
d <- as.matrix(designdist(unclass(x), "(A+B-2*J)/(A+B-J)", terms = "quadratic"))
n <- rownames(x)
for (i in seq_along(n)) for (j in seq_along(n)) if (i < j) cat(n[i], n[j], sprintf("%.10f", d[i, j]), "\n")
)R";

// R gets these percentages while the engine gets the codes, so each figure must equal the one
// scale "01" gives for its code. A difference would look like an error in the similarity.
const std::vector<std::pair<std::string, double>> kClasses = {{"r ", 1},  {"+ ", 2},  {"1 ", 3},  {"2a", 8},
                                                              {"2b", 18}, {"3 ", 38}, {"4 ", 63}, {"5 ", 88}};

TEST(CompareVegan, SimilarityIsOneLessDesigndist)
{
    compare_test::CompareEnv env;
    std::mt19937 rng(31);
    // At least one row for each relevé keeps all 25 in R's cross table, which has no row for a
    // relevé without data.
    std::uniform_int_distribution<int> count(1, 8), sp(1, 12), layer(1, 3), cls(0, int(kClasses.size()) - 1);
    std::map<long, std::vector<SpeciesRow>> releves;
    std::ostringstream csv;
    csv << "releve,species,layer,perc\n";
    for (long r = 1; r <= 25; ++r) {
        const int k = count(rng);
        for (int i = 0; i < k; ++i) {
            // One draw supplies both the code for the engine and the percentage for R, so both
            // sides see the same cover.
            const auto &[code, perc] = kClasses[size_t(cls(rng))];
            const SpeciesRow row{sp(rng), layer(rng), code};
            releves[r].push_back(row);
            csv << r << "," << row.species << "," << row.layer << "," << perc << "\n";
        }
    }
    const std::string data = env.env.root.path() + "covers.csv", script = env.env.root.path() + "oracle.R";
    // The temporary stream closes at the end of the statement, so the data is on disk before
    // Rscript opens it.
    std::ofstream(data) << csv.str();
    std::ofstream(script) << kScript;
    for (int method : {1, 2})
        for (bool layers : {false, true}) {
            const std::string name = "method " + std::to_string(method) + (layers ? " layers" : "");
            const auto out =
                test_support::runCommand("Rscript " + script + " " + data + " " + std::to_string(method) +
                                         " " + std::to_string(layers ? 1 : 0));
            // A missing R or vegan ends in a status other than 0 and fails the test with the
            // command's output.
            ASSERT_EQ(out.status, 0) << name << out.out;
            std::map<long, std::vector<analysis::Item>> items;
            for (const auto &[r, rows] : releves) {
                core::TCOVER cover;
                ASSERT_TRUE(cover.Set("01"));
                items[r] = analysis::speciesItems(rows, cover, method, layers);
            }
            std::istringstream lines(out.out);
            long a = 0, b = 0;
            double d = 0;
            int pairs = 0;
            // Reading stops at the first text that is not a number, and also at once on empty
            // output.
            while (lines >> a >> b >> d) {
                EXPECT_NEAR(analysis::similarity(items[a], items[b]), 1 - d, 1e-5)
                    << name << " " << a << "-" << b;
                ++pairs;
            }
            // 25 relevés make 300 pairs. Without this count, output that broke off early would
            // pass with the few pairs it had.
            EXPECT_EQ(pairs, 25 * 24 / 2) << name;
        }
}

} // namespace
