// An outside reader of the Cornell condensed files: R's vegan (read.cep) reads a Classic and a
// CANOCO file of five relevés, one of them empty, and must see the same values, species
// codes and relevé labels (spelt as its make.names spells them). vegan drops empty relevés,
// and scales the values down unless one of them is at most 1, so an "r" (1 %) cover stays in.
#include "export_env.h"

#include "export/cornell.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

using namespace export_test;

TEST(CornellVegan, ReadCepReadsClassicAndCanocoFiles)
{
    ExportEnv env;
    env.speciesList({{1, "POA-ANN", "Poa annua"},
                     {2, "PHRAAUS", "Phragmites australis"},
                     {3, "CALLVUL", "Calluna vulgaris"},
                     {7, "AGROCAP", "Agrostis capillaris"}});
    env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 6}}},
                           {2, {{2, "r", 6}, {3, "+", 4}}},
                           {3, {{7, "+", 6}}},
                           {4},
                           {5, {{1, "+", 6}, {3, "r", 4}, {7, "r", 6}}}});
    env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}, {4, "Alpha"}, {5, "Alpha"}});
    const std::string expected = "X1 X2 X3 X5\n"
                                 "POA.ANN6 PHRAAUS6 CALLVUL4 AGROCAP6\n"
                                 "1 2 0 0\n"
                                 "0 1 2 0\n"
                                 "0 0 0 2\n"
                                 "2 0 1 1\n";
    for (int header : {1, 2}) {
        SCOPED_TRACE(header);
        exporting::CornellInfo info;
        info.e1Folder = env.out();
        info.e2File = "vegan.cc!";
        info.e3Header = header;
        info.e5LabelField = "RELEVE_NR";
        info.e8ExcludeEmpty = false;
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        ASSERT_TRUE(exporting::EXP_CORNELL(run, info));
        const std::string script =
            "suppressMessages(library(vegan)); x <- read.cep(commandArgs(TRUE)[1]); "
            "cat(rownames(x), '\\n'); cat(colnames(x), '\\n'); "
            "for (i in seq_len(nrow(x))) cat(sprintf('%g', as.numeric(x[i, ])), '\\n')";
        const auto result =
            test_support::runCommand("Rscript -e \"" + script + "\" '" + env.out() + "vegan.cc!' 2>&1");
        ASSERT_EQ(result.status, 0) << result.out;
        std::string out;
        for (char c : result.out)
            if (!(c == ' ' && !out.empty() && (out.back() == ' '))) out += c;
        // cat ends every line with " \n".
        std::string tidy;
        for (size_t i = 0; i < out.size(); ++i)
            if (!(out[i] == ' ' && i + 1 < out.size() && out[i + 1] == '\n')) tidy += out[i];
        EXPECT_EQ(tidy, expected);
    }
}
