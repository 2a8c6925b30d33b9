import { PageLoading } from "../pages/PageLoading";
import { startStyledPage } from "../pages/styledPage";

// The window's shell takes the spinner's place once it exists.
startStyledPage(<PageLoading />);
