// Keeps a failing section inside its own frame; choosing another section clears the failure.
import { Component, type ReactNode } from "react";
import { reportPageError } from "../lib/pageErrors";

interface Props {
  sectionId: string;
  fallback: ReactNode;
  children: ReactNode;
}

export class SectionBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    reportPageError(`Section "${this.props.sectionId}" failed to load:`, error);
  }

  componentDidUpdate(previous: Props) {
    if (previous.sectionId !== this.props.sectionId && this.state.failed) this.setState({ failed: false });
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
