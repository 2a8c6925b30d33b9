import { PageLoading } from "../pages/PageLoading";
import { startStyledPage } from "../pages/styledPage";

// The sections take the spinner's place once they exist.
startStyledPage(<PageLoading />);
